// Runs from the window through an injected runner: running state, progress
// shown as it arrives, presenting a report, an error escaping the run, and a
// GUI thread that keeps turning.
#include <sys/inotify.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "assessment_signals.hpp"
#include "live_throughput_chart.hpp"
#include "main_window.hpp"
#include "metric_card.hpp"
#include "sample_reports.hpp"
#include "status_row.hpp"
#include "window_parts.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::AssessmentReport;
using site_assessment::AssessmentRunner;
using site_assessment::SpeedtestPhase;
using namespace sample_reports;

// Test tables carry a runner through QTest::addColumn and QFETCH, which need the type known to
// Qt's meta-type system. The macro specialises a Qt template, so it stands outside the namespaces.
Q_DECLARE_METATYPE(AssessmentRunner)

namespace {

// The counts fit an upload of 42.5 Mbps, the figure speed_measured expects on the card: a third of
// it, 14.2, rounds to 14 cameras, and the tie at 42.5 goes to the even 42.
const QString CAPACITY_41_MBPS =
    "Bandwidth is fine to run:\n"
    "14 cameras with Cloud Recording\n"
    "42 cameras with Edge Recording only\n"
    "\n"
    "* Estimate only. Stable bandwidth and average camera usage assumed.";

// What the next message box said, read and closed from a timer so no test
// blocks. The timer is this object's own, so a test that ends before the box
// shows leaves nothing behind that would write into it later.
class FailureBox {
  public:
    // Call this before the step that brings up the box. A box that runs an event loop of its own
    // holds up its caller, and only a timer that is already ticking can still reach it then.
    void close_next() {
        QObject::connect(&poll, &QTimer::timeout, [this] { read_and_close(); });
        poll.start(10);
    }

    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QColor button_text;  // the window's sheet reaches the box's button
    Qt::TextFormat format = Qt::AutoText;
    bool seen = false;

  private:
    void read_and_close() {
        // With no modal message box on screen the cast yields null and the timer simply ticks
        // again 10 ms later. Another kind of modal window is passed over in the same way.
        auto* message_box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (message_box == nullptr) {
            return;
        }
        QAbstractButton* ok = message_box->button(QMessageBox::Ok);
        QVERIFY(ok != nullptr);
        // The fields are copied out before accept() below, because the box may be destroyed once
        // it is closed, while the test reads them later.
        title = message_box->windowTitle();
        text = message_box->text();
        icon = message_box->icon();
        parent = message_box->parentWidget();
        button_text = ok->palette().color(QPalette::ButtonText);
        format = message_box->textFormat();
        seen = true;
        message_box->accept();
        poll.stop();
    }

    QTimer poll;
};

// Holds from the click itself until the first progress or the end is delivered, so tests call it
// both straight after a click and later, while a run is held. A failed check returns from this
// helper only: the test is marked failed, yet its next lines still run.
void verify_running_state(MainWindow& window) {
    const WindowParts parts = parts_of(window);
    QVERIFY(!parts.server_combo->isEnabled());
    QVERIFY(!parts.run_button->isEnabled());
    QCOMPARE(parts.status_label->text(), QString("RUNNING ASSESSMENT..."));
    for (StatusRow* row : {parts.udp_row, parts.tcp_row, parts.dns_row}) {
        QCOMPARE(row->status->text(), QString("RUNNING"));
        QCOMPARE(row->detail->text(), QString("Checking..."));
    }
    QCOMPARE(parts.connectivity_summary->text(), QString("RUNNING"));
    QCOMPARE(parts.capacity_summary->text(), QString("Running public speed test..."));
    for (MetricCard* card :
         {parts.metric_ping, parts.metric_download, parts.metric_upload, parts.metric_server}) {
        QCOMPARE(card->value_label->text(), QString("--"));
    }
}

// An enabled run button is the sign that the run is over, whether it gave a report or threw; the
// status text reads the same in both cases. The wait turns the event loop, which is what delivers
// the queued result. Its 10 s stay well under SteppedRunner's STEP_WAIT, so a held run does not
// slip through during one such wait.
void wait_until_completed(MainWindow& window) {
    const WindowParts parts = parts_of(window);
    QTRY_VERIFY_WITH_TIMEOUT(parts.run_button->isEnabled(), 10000);
    QCOMPARE(parts.status_label->text(), QString("ASSESSMENT COMPLETED"));
    QVERIFY(parts.server_combo->isEnabled());
}

// A stand-in run at the test's pace. It notes each call (region key, thread);
// then, before each step of progress it plays and before it returns its
// report, it waits until the test lets it go on. The runner owns everything a
// run touches, so a test that ends early (a check that fails) frees nothing a
// pool thread still uses; this object's end lets every run go on to its end.
// A run waits at most STEP_WAIT, longer than any wait of a test, so a GUI
// thread that hangs leaves no pool thread waiting for good.
class SteppedRunner {
  public:
    using Step = std::function<void(const AssessmentProgress&)>;
    // off_gui_thread is worked out on the thread that runs the call, by comparing it with the one
    // the application object lives on.
    struct Call {
        std::string key;
        bool off_gui_thread;
    };

    // With the default empty script a run waits only once, before its report, so a single
    // allow_one() or finish_all() ends it.
    explicit SteppedRunner(std::vector<Step> steps = {}, AssessmentReport report = all_pass())
        : script(std::make_shared<Script>(std::move(steps), std::move(report))) {}
    // Opening the gate for good lets a run still waiting on a pool thread finish; otherwise the
    // wait for the pool in cleanup() would last until STEP_WAIT ran out.
    ~SteppedRunner() { finish_all(); }
    SteppedRunner(const SteppedRunner&) = delete;
    SteppedRunner& operator=(const SteppedRunner&) = delete;

    AssessmentRunner runner() const {
        // The lambda holds its own shared_ptr to the script, so the data lives for as long as a
        // copy of the runner does, even past this object. A script of n steps takes n + 1 permits:
        // one before each step and one before the report. The steps call progress on the pool
        // thread, so what they send has to cross over to the GUI thread.
        return [script = script](const std::string& key, const AssessmentProgress& progress) {
            script->note_call({key, QThread::currentThread() != qApp->thread()});
            for (const Step& step : script->steps) {
                script->wait_for_permit();
                step(progress);
                script->note_step_played();
            }
            script->wait_for_permit();
            return script->report;
        };
    }

    // One more step, or the report.
    void allow_one() {
        // Permits are counted, so one given before the run reaches its wait is not lost: the wait
        // finds permits at 1 and passes at once.
        const std::lock_guard lock(script->mutex);
        ++script->permits;
        script->permitted.notify_all();
    }
    // Every step and report of this run and of every later one.
    void finish_all() {
        const std::lock_guard lock(script->mutex);
        // open is never set back, so later runs of the same runner go through without waiting and
        // without using up permits.
        script->open = true;
        script->permitted.notify_all();
    }
    // Counted after the step's progress has been sent, so it is on its way once this shows it.
    int steps_played() const {
        const std::lock_guard lock(script->mutex);
        return script->played;
    }
    std::vector<Call> calls() const {
        // Returned by value under the lock, because a pool thread may append to the list while the
        // test looks at its copy.
        const std::lock_guard lock(script->mutex);
        return script->calls;
    }

  private:
    static constexpr std::chrono::seconds STEP_WAIT{60};
    // Shared by the GUI thread and the pool threads. steps and report are const and read without
    // the lock; permits, open, played and calls change during a run and are touched only with
    // mutex held.
    struct Script {
        Script(std::vector<Step> steps, AssessmentReport report)
            : steps(std::move(steps)), report(std::move(report)) {}

        void note_call(Call call) {
            const std::lock_guard lock(mutex);
            calls.push_back(std::move(call));
        }
        void note_step_played() {
            const std::lock_guard lock(mutex);
            ++played;
        }
        void wait_for_permit() {
            std::unique_lock lock(mutex);
            // The condition is tested before sleeping and after each wake, so an early permit
            // counts and a spurious wake does not. The return value is ignored: after a timeout
            // the run carries on as if permitted.
            permitted.wait_for(lock, STEP_WAIT, [this] { return open || permits > 0; });
            // An open gate uses up no permit, and after a timeout there is none to take, so
            // permits never drops below 0.
            if (!open && permits > 0) {
                --permits;
            }
        }

        const std::vector<Step> steps;
        const AssessmentReport report;
        mutable std::mutex mutex;
        std::condition_variable permitted;
        int permits = 0;
        bool open = false;
        int played = 0;
        std::vector<Call> calls;
    };
    std::shared_ptr<Script> script;
};

// Everything the result panels and the status line show, in reading order:
// pill and detail of each row, summary, the four cards, capacity, status line.
QStringList shown(const MainWindow& window) {
    // The list has 13 entries: six for the three rows, then the seven that speed_running and
    // speed_measured return in the same order. Expected values are built by adding three rows and
    // one of those lists, so a change of order here has to be made there too.
    const WindowParts parts = parts_of(window);
    QStringList texts;
    for (const StatusRow* row : {parts.udp_row, parts.tcp_row, parts.dns_row}) {
        texts << row->status->text() << row->detail->text();
    }
    texts << parts.connectivity_summary->text();
    for (const MetricCard* card :
         {parts.metric_ping, parts.metric_download, parts.metric_upload, parts.metric_server}) {
        texts << card->value_label->text();
    }
    return texts << parts.capacity_summary->text() << parts.status_label->text();
}

const QStringList RUNNING_ROW{"RUNNING", "Checking..."};
const QStringList UDP_PASS{"PASS", "12.3 ms avg"};
const QStringList TCP_PASS{"PASS", "30.0 ms avg"};
const QStringList DNS_PASS{"PASS", "23.4 ms"};

// Summary to status line while the run goes on, with the two live cards.
QStringList speed_running(const QString& download, const QString& upload) {
    // Ping and server stay at "--" here, as the rates that fill the two live cards carry neither
    // figure.
    return {"RUNNING",
            "--",
            download,
            upload,
            "--",
            "Running public speed test...",
            "RUNNING ASSESSMENT..."};
}

// Summary to status line after all_pass() or a report like it.
QStringList speed_measured(const QString& summary) {
    return {summary,
            "18 ms",
            "94.2 Mbps",
            "42.5 Mbps",
            "Metro Fibre - Lyon, FR",
            CAPACITY_41_MBPS,
            "ASSESSMENT COMPLETED"};
}

// Tells whether a file was opened since the last look, through inotify.
class OpenWatch {
  public:
    // The file has to exist when the watch is added, or inotify_add_watch fails. IN_NONBLOCK
    // matters for opened(), whose read would otherwise wait until somebody opened the file.
    explicit OpenWatch(const QString& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        QVERIFY(fd_ >= 0);
        QVERIFY(::inotify_add_watch(fd_, path.toLocal8Bit().constData(), IN_OPEN) >= 0);
    }
    ~OpenWatch() { ::close(fd_); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    bool opened() const {
        // The buffer needs room for at least one whole event, or read fails even though one is
        // waiting. Reading takes the queued events away, so a second call tells only of later
        // opens; with nothing queued read gives -1, which counts as not opened.
        char events[4096];
        return ::read(fd_, events, sizeof events) > 0;
    }

  private:
    int fd_;
};

// True when the label looks the same as when it is told to show its text as
// it is, without any markup.
bool shows_text_as_it_is(QLabel* label) {
    // The first picture must be taken before the format changes, as the second comes from the same
    // label. If markup was being interpreted, the tags are missing from the first picture and show
    // up in the second, so the two differ. The label is left on plain text, so a second call on it
    // would tell nothing.
    const QImage shown = label->grab().toImage();
    label->setTextFormat(Qt::PlainText);
    return label->grab().toImage() == shown;
}

// How a tile looks: its background, its text and, while it has focus, its ring.
struct TileLook {
    QColor background;
    QColor text;
    QColor focus_ring;
};

TileLook look_of(QLabel* tile) {
    // The background is read before the tile gets focus, so the ring cannot colour the sample: (4,
    // 4) lies just inside the corner, whereas the ring is looked for at the left edge, halfway
    // down. The tile takes focus only in an active window, so the caller has to wait for that
    // first.
    const QColor background = tile->grab().toImage().pixelColor(4, 4);
    const QColor text = tile->palette().color(QPalette::Active, tile->foregroundRole());
    tile->setFocus(Qt::OtherFocusReason);
    const QColor ring = tile->grab().toImage().pixelColor(0, tile->height() / 2);
    tile->clearFocus();
    return {background, text, ring};
}

// The contrast ratio of two colours, as the web's accessibility guidelines reckon it.
double contrast(const QColor& a, const QColor& b) {
    // Relative luminance: each channel is made linear first, then weighted. The weights add up to
    // 1, so white gives 1 and black 0.
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double channel) {
            return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
               0.0722 * linear(colour.blueF());
    };
    // Sorting the two makes the order of the arguments irrelevant. The result runs from 1 for
    // equal colours to 1.05 / 0.05 = 21 for black on white.
    const double lighter = std::max(luminance(a), luminance(b));
    const double darker = std::min(luminance(a), luminance(b));
    return (lighter + 0.05) / (darker + 0.05);
}

}  // namespace

// Drives a real MainWindow, with the engine replaced by a runner the test supplies, and reads back
// what the widgets show. Qt Test calls the private slots in the order they are declared; a slot
// whose name ends in _data fills the table for the slot of that name, which then runs once per
// row. initTestCase runs once before the tests and cleanup after each one, so no run started in
// one test reaches the next.
class AssessmentRunTest : public QObject {
    Q_OBJECT

  private slots:
    // A fixed style keeps the colours and sizes that some tests measure independent of the
    // desktop's own.
    void initTestCase() { QApplication::setStyle("Fusion"); }
    // The test's local objects are gone by now, so a SteppedRunner has already opened its gate and
    // the pool can empty.
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void click_enters_running_state_before_the_event_loop_turns() {
        SteppedRunner gated;
        MainWindow window(gated.runner());
        window.show();
        // Entry 1 of the combo box stands for the key WEST checked below, so the run is seen to
        // take the user's choice and not the first entry.
        parts_of(window).server_combo->setCurrentIndex(1);

        // Two quick clicks before the event loop runs again: the first disables the button.
        QTest::mouseClick(parts_of(window).run_button, Qt::LeftButton);
        verify_running_state(window);
        // A disabled button ignores both a mouse event and click(), so neither line may start a
        // second run. The count is taken again at the end, once the first run is over.
        QTest::mouseClick(parts_of(window).run_button, Qt::LeftButton);
        parts_of(window).run_button->click();

        // The pool thread starts in its own time, so the call is waited for. The run then stands
        // at the gate, which is why the pool must still report an active thread.
        QTRY_COMPARE(gated.calls().size(), std::size_t(1));
        QVERIFY(gated.calls()[0].off_gui_thread);
        QCOMPARE(gated.calls()[0].key, std::string("WEST"));
        QVERIFY(QThreadPool::globalInstance()->activeThreadCount() >= 1);
        gated.finish_all();
        wait_until_completed(window);
        QCOMPARE(gated.calls().size(), std::size_t(1));
    }

    void report_arrives_through_the_gui_event_loop() {
        MainWindow window([](const std::string&, const AssessmentProgress&) { return all_pass(); });
        window.show();
        parts_of(window).run_button->click();
        // The run has ended and emitted; nothing is shown until the GUI thread turns.
        QThreadPool::globalInstance()->waitForDone();
        // waitForDone blocks without turning the event loop. A signal from the pool thread is
        // queued for the GUI thread, so the window must still show the running state although the
        // run is over.
        verify_running_state(window);
        wait_until_completed(window);
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PASS"));
    }

    void event_loop_keeps_turning_while_the_run_blocks() {
        SteppedRunner gated;
        MainWindow window(gated.runner());
        window.show();
        parts_of(window).run_button->click();
        QTRY_COMPARE(gated.calls().size(), std::size_t(1));

        // The runner stays blocked at the gate for this whole stretch. Ten ticks of a 5 ms timer
        // can only come in if the GUI thread goes back to its event loop, so a run on the GUI
        // thread, or a wait for it there, would fail here.
        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        QTRY_VERIFY(ticks >= 10);
        verify_running_state(window);

        gated.finish_all();
        wait_until_completed(window);
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PASS"));
    }

    void progress_fills_the_window_in_order() {
        AssessmentReport report = all_pass();
        // tcp_ok is stored beside the results, so both are set to make one consistent failure.
        report.tcp_ok = false;
        report.tcp_results[0] = probe("TCP", 443, "failed", 3000.2);
        const QStringList tcp_fail{"FAIL", "Failed port: 443"};
        // shown is the whole window after the step, not just the part that changed, so a step that
        // touches a widget of another check is caught as well.
        struct Step {
            const char* what;
            SteppedRunner::Step play;
            QStringList shown;
        };
        // Rates are shown with one decimal: 87.64 becomes 87.6 and 39.96 becomes 40.0. Choosing a
        // server leaves both live cards at "--", a started phase shows 0.0 at once, and the
        // download card keeps its last rate while the upload runs.
        const Step steps[] = {
            {"UDP suite ended",
             [report](const AssessmentProgress& p) {
                 p(site_assessment::UdpSuiteFinished{report.udp_ok, report.udp_results});
             },
             UDP_PASS + RUNNING_ROW + RUNNING_ROW + speed_running("--", "--")},
            {"TCP suite ended",
             [report](const AssessmentProgress& p) {
                 p(site_assessment::TcpSuiteFinished{report.tcp_ok, report.tcp_results});
             },
             UDP_PASS + tcp_fail + RUNNING_ROW + speed_running("--", "--")},
            {"DNS test ended",
             [report](const AssessmentProgress& p) {
                 p(site_assessment::DnsTestFinished{report.dns_result});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("--", "--")},
            {"server being chosen",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestRate{SpeedtestPhase::choosing_server, 0.0});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("--", "--")},
            {"download started",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestRate{SpeedtestPhase::download, 0.0});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("0.0 Mbps", "--")},
            {"download rate",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestRate{SpeedtestPhase::download, 87.64});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("87.6 Mbps", "--")},
            {"upload started",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestRate{SpeedtestPhase::upload, 0.0});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("87.6 Mbps", "0.0 Mbps")},
            {"upload rate",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestRate{SpeedtestPhase::upload, 39.96});
             },
             UDP_PASS + tcp_fail + DNS_PASS + speed_running("87.6 Mbps", "40.0 Mbps")},
        };
        std::vector<SteppedRunner::Step> plays;
        for (const Step& step : steps) {
            plays.push_back(step.play);
        }
        SteppedRunner stepped(plays, report);
        MainWindow window(stepped.runner());
        window.show();
        parts_of(window).run_button->click();
        // No permit has been given yet, so this is the state the click alone produced.
        QCOMPARE(shown(window),
                 RUNNING_ROW + RUNNING_ROW + RUNNING_ROW + speed_running("--", "--"));

        for (const Step& step : steps) {
            // The count is read before the permit is given. Read afterwards, it could already
            // include the new step, and the wait for played + 1 would then expect one step too
            // many.
            const int played = stepped.steps_played();
            stepped.allow_one();
            QTRY_COMPARE_WITH_TIMEOUT(stepped.steps_played(), played + 1, 10000);
            // The step's signals are queued by now; deliver them, and nothing shows early.
            QCoreApplication::sendPostedEvents();
            const QStringList now = shown(window);
            QVERIFY2(now == step.shown,
                     qPrintable(QString("after %1: %2").arg(step.what, now.join(" | "))));
            QVERIFY(!parts_of(window).run_button->isEnabled());
        }

        // Eight steps have used eight permits; this ninth one releases the report.
        stepped.allow_one();
        wait_until_completed(window);
        const QStringList completed = UDP_PASS + tcp_fail + DNS_PASS + speed_measured("FAIL");
        QCOMPARE(shown(window), completed);

        // The next run starts from the reset state and plays through to the same end.
        parts_of(window).run_button->click();
        verify_running_state(window);
        // The gate is opened only after the reset state has been checked, since the second run
        // must be held before its first step until then. From here it plays all eight steps
        // without a stop.
        stepped.finish_all();
        wait_until_completed(window);
        QCOMPARE(shown(window), completed);
    }

    void speed_figures_and_chart_show_as_the_engine_has_them() {
        using site_assessment::SpeedResults;
        using site_assessment::ThroughputSample;
        // What is known once a server is chosen: the ping and the server, with the two rates still
        // empty. The step that sends it must fill those two cards and leave the chart empty.
        SpeedResults so_far{"18 ms", "", "", "Metro Fibre - Lyon, FR", 0.0};
        so_far.network = "Cloudflare";
        so_far.jitter_ms = 1.8;
        AssessmentReport report = all_pass();
        report.speed_results->network = "Cloudflare";
        // The server card's second line names the network in use and then why the earlier one
        // failed. It is written out once because it must stay the same in each later step and
        // after the report.
        const QString fallback = QString::fromUtf8(
            "Cloudflare\u00a0\u00b7 speedtest.net failed: could not resolve "
            "www.speedtest.net");
        struct Step {
            const char* what;
            SteppedRunner::Step play;
            QStringList cards;  // ping, its second line, server, its second line
            std::vector<ThroughputSample> download;
            std::vector<ThroughputSample> upload;
        };
        const std::vector<ThroughputSample> d2{{0.25, 40.0}, {0.5, 90.5}};
        const std::vector<ThroughputSample> u1{{0.25, 30.0}};
        const Step steps[] = {
            {"first network",
             [](const AssessmentProgress& p) {
                 p(site_assessment::SpeedtestNetworkStarted{"speedtest.net"});
             },
             {"--", "", "--", "speedtest.net"},
             {},
             {}},
            {"first network failed",
             [](const AssessmentProgress& p) {
                 // Both are sent in one step, so the line is compared only after the second
                 // network has started; it shows that one first, followed by the failure.
                 p(site_assessment::SpeedtestNetworkFailed{"speedtest.net",
                                                           "could not resolve www.speedtest.net"});
                 p(site_assessment::SpeedtestNetworkStarted{"Cloudflare"});
             },
             {"--", "", "--", fallback},
             {},
             {}},
            {"server chosen",
             [so_far](const AssessmentProgress& p) { p(site_assessment::ServerChosen{so_far}); },
             {"18 ms", "jitter\u00a02\u00a0ms", "Metro Fibre - Lyon, FR", fallback},
             {},
             {}},
            {"download samples",
             [d2](const AssessmentProgress& p) {
                 // Both samples go out in one step, at 0.25 s and 0.5 s, and the chart must hold
                 // them in that order with the values as sent.
                 for (const auto& sample : d2) {
                     p(site_assessment::ThroughputSampled{SpeedtestPhase::download, sample});
                 }
             },
             {"18 ms", "jitter\u00a02\u00a0ms", "Metro Fibre - Lyon, FR", fallback},
             d2,
             {}},
            {"upload sample",
             [u1](const AssessmentProgress& p) {
                 p(site_assessment::ThroughputSampled{SpeedtestPhase::upload, u1[0]});
                 p(site_assessment::ThroughputSampled{SpeedtestPhase::choosing_server,
                                                      {9.0, 9.0}});  // no phase of the chart
             },
             {"18 ms", "jitter\u00a02\u00a0ms", "Metro Fibre - Lyon, FR", fallback},
             d2,
             u1},
        };
        std::vector<SteppedRunner::Step> plays;
        for (const Step& step : steps) {
            plays.push_back(step.play);
        }
        SteppedRunner stepped(plays, report);
        MainWindow window(stepped.runner());
        window.show();
        parts_of(window).run_button->click();
        // Gives an empty text both when a card has no second line and when the line is hidden, so
        // the table need not tell the two apart. isHidden() asks about the label itself, whereas
        // isVisible() would also depend on the widgets around it.
        const auto line_of = [](const MetricCard* card) {
            return card->detail_label == nullptr || card->detail_label->isHidden()
                       ? QString()
                       : card->detail_label->text();
        };
        for (const Step& step : steps) {
            const int played = stepped.steps_played();
            stepped.allow_one();
            QTRY_COMPARE_WITH_TIMEOUT(stepped.steps_played(), played + 1, 10000);
            QCoreApplication::sendPostedEvents();
            const QStringList cards{parts_of(window).metric_ping->value_label->text(),
                                    line_of(parts_of(window).metric_ping),
                                    parts_of(window).metric_server->value_label->text(),
                                    line_of(parts_of(window).metric_server)};
            QVERIFY2(cards == step.cards,
                     qPrintable(QString("after %1: %2").arg(step.what, cards.join(" | "))));
            QCOMPARE(parts_of(window).throughput_chart->download_samples(), step.download);
            QCOMPARE(parts_of(window).throughput_chart->upload_samples(), step.upload);
        }
        // The name gives whole figures: the download sample of 90.5 is read as 90, the tie going
        // to the even number.
        QCOMPARE(parts_of(window).throughput_chart->accessibleName(),
                 QString("Download 90 Mbps, upload 30 Mbps over 1 s"));

        // The report's figures replace them; the chart and the network line stay.
        stepped.allow_one();
        wait_until_completed(window);
        QCOMPARE(parts_of(window).metric_ping->value_label->text(), QString("18 ms"));
        QVERIFY(line_of(parts_of(window).metric_ping).isEmpty());  // the report has no jitter
        QCOMPARE(line_of(parts_of(window).metric_server), fallback);
        QCOMPARE(parts_of(window).throughput_chart->upload_samples(), u1);

        // A new run clears the chart and the lines at once.
        parts_of(window).run_button->click();
        // Checked straight after the click, before the event loop turns, so the clearing must
        // happen in the click itself and not with the first progress of the new run.
        QVERIFY(parts_of(window).throughput_chart->download_samples().empty());
        QVERIFY(parts_of(window).throughput_chart->upload_samples().empty());
        QCOMPARE(parts_of(window).throughput_chart->accessibleName(),
                 QString("Throughput chart: nothing measured yet"));
        QVERIFY(line_of(parts_of(window).metric_server).isEmpty());
        stepped.finish_all();
        wait_until_completed(window);
    }

    void a_long_server_name_leaves_the_ping_line_whole() {
        AssessmentReport report = all_pass();
        report.speed_results->server = "Simnet Fiber B.V. - Amsterdam, Netherlands";
        report.speed_results->network = "speedtest.net";
        report.speed_results->jitter_ms = 1.0;
        report.speed_results->download_latency_ms = 38.0;
        report.speed_results->upload_latency_ms = 56.0;
        MainWindow window(
            [report](const std::string&, const AssessmentProgress&) { return report; });
        window.show();
        // Taken while the cards still show "--", as the width to compare with after the report.
        const QRect ping_before = parts_of(window).metric_ping->geometry();
        parts_of(window).run_button->click();
        wait_until_completed(window);
        // Lets pending layout work finish before the sizes are read.
        QCoreApplication::processEvents();
        // The columns keep their widths, whatever the server card shows.
        QCOMPARE(parts_of(window).metric_ping->width(), ping_before.width());
        QVERIFY(qAbs(parts_of(window).metric_server->width() -
                     parts_of(window).metric_ping->width()) <= 1);
        // A figure and its unit stay on one line; the line breaks only between its parts.
        const QString line = parts_of(window).metric_ping->detail_label->text();
        // The place to break is the plain space after the dot, where jitter ends and loaded
        // latency begins, so splitting at that mark gives two parts. The pattern below looks for a
        // plain space between a number and ms or around the slash; the text must hold no-break
        // spaces there and thus give no match.
        QCOMPARE(QStringList(line.split(QString::fromUtf8("\u00a0\u00b7 "))).size(), 2);
        QVERIFY(!line.contains(QRegularExpression("\\d ms|[\\d/] [\\d/]")));
        QCOMPARE(parts_of(window).metric_ping->accessibleName(),
                 QString::fromUtf8("Ping: 18 ms, jitter 1 ms \u00b7 loaded 38 / 56 ms"));
    }

    void network_line_ends_with_the_link_the_run_went_out_by() {
        using site_assessment::LinkKind;
        using site_assessment::NetworkLink;
        NetworkLink wifi{"wlan0", LinkKind::wifi};
        wifi.signal_dbm = -48;
        AssessmentReport measured = all_pass();
        measured.speed_results->network = "speedtest.net";
        measured.links = {{site_assessment::AddressFamily::ipv4, "", "192.0.2.21", wifi}};
        // The two reports differ only in how the speed test ended: with figures the line starts
        // with the network's name, without them it consists of the link alone.
        AssessmentReport unmeasured = measured;
        unmeasured.speed_results.reset();
        unmeasured.speed_error = "speedtest.net: it failed";
        // The card keeps figures with their units; the line is compared without that.
        const QString link = "over wlan0 (Wi-Fi: signal -48 dBm), address 192.0.2.21";
        const QString rows[][2] = {{"measured", QString::fromUtf8("speedtest.net \u00b7 ") + link},
                                   {"unmeasured", link}};
        for (const auto& [what, expected] : rows) {
            const AssessmentReport report = what == "measured" ? measured : unmeasured;
            MainWindow window(
                [report](const std::string&, const AssessmentProgress&) { return report; });
            window.show();
            parts_of(window).run_button->click();
            wait_until_completed(window);
            QCOMPARE(parts_of(window).metric_server->detail_label->text().replace(QChar(0xa0), ' '),
                     expected);
            // A new run starts without it.
            parts_of(window).run_button->click();
            // Looked at right after the click, so the link must go with the reset. The run started
            // here is then waited out before the window goes out of scope at the end of the pass.
            QVERIFY(!parts_of(window).metric_server->detail_label->text().contains("wlan0"));
            wait_until_completed(window);
        }
    }

    void each_direction_shows_its_loss_on_its_card() {
        // 480 segments of 40,000 are a share of 0.012, shown as 1.20 %. Only the upload gets a
        // figure, so the download card serves as the case without one.
        AssessmentReport report = all_pass();
        report.speed_results->upload_loss =
            site_assessment::LossFigure{0.012, 40'000, 480, "retransmitted segments"};
        MainWindow window(
            [report](const std::string&, const AssessmentProgress&) { return report; });
        window.show();
        parts_of(window).run_button->click();
        wait_until_completed(window);
        MetricCard* upload = parts_of(window).metric_upload;
        MetricCard* download = parts_of(window).metric_download;
        QVERIFY(upload->accessibleName().startsWith("Upload: "));
        QVERIFY2(upload->accessibleName().endsWith(", loss 1.20 %"),
                 qPrintable(upload->accessibleName()));
        QCOMPARE(upload->toolTip(), QString("Loss counted by TCP: up: segments sent again"));
        // Not counted is no figure, not 0.
        QVERIFY(download->detail_label == nullptr || download->detail_label->isHidden());
        QVERIFY(!download->accessibleName().contains("loss"));
    }

    void end_of_a_run_settles_the_live_cards_data() {
        // Each row pairs a runner with the full list of texts after the run; fails says whether a
        // message box has to be closed on the way.
        QTest::addColumn<AssessmentRunner>("runner");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("fails");

        // The checks pass, then each phase reports many rates, the last right before the end.
        const auto pass_and_measure = [](const AssessmentProgress& p) {
            const AssessmentReport checks = all_pass();
            p(site_assessment::UdpSuiteFinished{checks.udp_ok, checks.udp_results});
            p(site_assessment::TcpSuiteFinished{checks.tcp_ok, checks.tcp_results});
            p(site_assessment::DnsTestFinished{checks.dns_result});
            // The rates climb from 1 to 100 in whole steps, so a live value left on a card after
            // the end would differ from the 94.2 and 42.5 of the report.
            for (SpeedtestPhase phase : {SpeedtestPhase::download, SpeedtestPhase::upload}) {
                for (int i = 0; i < 100; ++i) {
                    p(site_assessment::SpeedtestRate{phase, 1.0 + i});
                }
            }
        };
        const QStringList checks_passed = UDP_PASS + TCP_PASS + DNS_PASS;

        QTest::newRow("report with figures")
            << AssessmentRunner(
                   [pass_and_measure](const std::string&, const AssessmentProgress& p) {
                       pass_and_measure(p);
                       return all_pass();
                   })
            << checks_passed + speed_measured("PASS") << false;

        QTest::newRow("speed test failed after live rates")
            << AssessmentRunner(
                   [pass_and_measure](const std::string&, const AssessmentProgress& p) {
                       // The live rates were sent before the speed test failed. With no figures in
                       // the report both cards go back to "--" instead of keeping the last rate.
                       pass_and_measure(p);
                       AssessmentReport report = all_pass();
                       report.speed_results.reset();
                       report.speed_error = "Upload stalled.";
                       return report;
                   })
            << checks_passed + QStringList{"PASS",
                                           "--",
                                           "--",
                                           "--",
                                           "--",
                                           "Speedtest unavailable: Upload stalled.",
                                           "ASSESSMENT COMPLETED"}
            << false;

        QTest::newRow("error escaping after live rates")
            << AssessmentRunner(
                   [](const std::string&, const AssessmentProgress& p) -> AssessmentReport {
                       // Only the UDP check ends before the throw, so its row keeps PASS while the
                       // other rows and the summary stay at RUNNING. The live download card
                       // returns to "--" even though no report arrives, and the status line still
                       // says the run is completed.
                       const AssessmentReport checks = all_pass();
                       p(site_assessment::UdpSuiteFinished{checks.udp_ok, checks.udp_results});
                       p(site_assessment::SpeedtestRate{SpeedtestPhase::download, 50.0});
                       throw std::runtime_error("Random source failed: no entropy");
                   })
            << UDP_PASS + RUNNING_ROW + RUNNING_ROW + QStringList{"RUNNING",
                                                                  "--",
                                                                  "--",
                                                                  "--",
                                                                  "--",
                                                                  "Running public speed test...",
                                                                  "ASSESSMENT COMPLETED"}
            << true;
    }

    void end_of_a_run_settles_the_live_cards() {
        QFETCH(AssessmentRunner, runner);
        QFETCH(QStringList, expected);
        QFETCH(bool, fails);

        MainWindow window(runner);
        window.show();
        FailureBox box;
        if (fails) {
            // The timer has to be running before the click, since a box may hold up the GUI thread
            // once it is shown.
            box.close_next();
        }
        parts_of(window).run_button->click();
        if (fails) {
            QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        }
        wait_until_completed(window);
        QTest::qWait(100);  // room for anything still on its way
        QCOMPARE(shown(window), expected);

        // A rate that strays in after the end leaves the cards as they are.
        window.show_progress(site_assessment::SpeedtestRate{SpeedtestPhase::download, 3.0});
        window.show_progress(site_assessment::SpeedtestRate{SpeedtestPhase::upload, 3.0});
        QCOMPARE(shown(window), expected);
    }

    void report_is_presented_data() {
        QTest::addColumn<AssessmentReport>("report");
        QTest::addColumn<QStringList>("rows");  // pill, detail for UDP, TCP and DNS
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("capacity");

        const QStringList measured{"18 ms", "94.2 Mbps", "42.5 Mbps", "Metro Fibre - Lyon, FR"};
        const QStringList dashes{"--", "--", "--", "--"};

        QTest::newRow("all pass") << all_pass()
                                  << QStringList{"PASS",        "12.3 ms avg", "PASS",
                                                 "30.0 ms avg", "PASS",        "23.4 ms"}
                                  << "PASS" << measured << CAPACITY_41_MBPS;

        AssessmentReport one_fail = all_pass();
        one_fail.udp_ok = false;
        // An inconclusive probe counts as a failed port here. udp_ok is set by hand to match,
        // because the report stores it beside the results.
        one_fail.udp_results[1] = probe("UDP", 1294, "inconclusive", 2001.0);
        QTest::newRow("one fail") << one_fail << QStringList{"FAIL", "Failed port: 1294",
                                                             "PASS", "30.0 ms avg",
                                                             "PASS", "23.4 ms"}
                                  << "FAIL" << measured << CAPACITY_41_MBPS;

        AssessmentReport dns_failed = all_pass();
        // A failed lookup that has a time shows it, while a resolved one without a time shows "--"
        // in the row without speed results further down.
        dns_failed.dns_result = dns("failed", 5.0);
        QTest::newRow("dns failed shows its time")
            << dns_failed
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "FAIL", "5.0 ms"} << "FAIL"
            << measured << CAPACITY_41_MBPS;

        AssessmentReport no_speed = all_pass();
        no_speed.tcp_ok = false;
        // Two failed ports turn the wording to the plural and are joined by a comma.
        no_speed.tcp_results = {probe("TCP", 443, "failed", 3000.2),
                                probe("TCP", 444, "failed", 3000.4)};
        no_speed.dns_result = dns("resolved", std::nullopt);
        no_speed.speed_results.reset();
        no_speed.speed_error = "Could not reach any speed-test server.";
        QTest::newRow("no speed results")
            << no_speed
            << QStringList{"PASS", "12.3 ms avg", "FAIL", "Failed ports: 443, 444", "PASS", "--"}
            << "FAIL" << dashes << "Speedtest unavailable: Could not reach any speed-test server.";

        AssessmentReport empty_error = all_pass();
        // The missing speed_results, not the error text, makes the speed test unavailable: with an
        // empty text the sentence keeps its opening and has nothing after the colon.
        empty_error.speed_results.reset();
        empty_error.speed_error = "";
        QTest::newRow("empty speed error")
            << empty_error
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "PASS", "23.4 ms"}
            << "PASS" << dashes << "Speedtest unavailable: ";

        AssessmentReport slow_link = all_pass();
        // 0.4 Mbps rounds to 0 cameras, and so does a third of it. The usual sentence is kept with
        // zeros in it; a slow link was measured and must not read as unavailable.
        slow_link.speed_results =
            SpeedResults{"640 ms", "0.9 Mbps", "0.4 Mbps", "Public server - Unknown", 0.4};
        QTest::newRow("both camera counts 0")
            << slow_link
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "PASS", "23.4 ms"}
            << "PASS" << QStringList{"640 ms", "0.9 Mbps", "0.4 Mbps", "Public server - Unknown"}
            << "Bandwidth is fine to run:\n"
               "0 cameras with Cloud Recording\n"
               "0 cameras with Edge Recording only\n"
               "\n"
               "* Estimate only. Stable bandwidth and average camera usage assumed.";
    }

    void report_is_presented() {
        QFETCH(AssessmentReport, report);
        QFETCH(QStringList, rows);
        QFETCH(QString, summary);
        QFETCH(QStringList, cards);
        QFETCH(QString, capacity);

        MainWindow window(
            [report](const std::string&, const AssessmentProgress&) { return report; });
        window.show();
        parts_of(window).run_button->click();
        wait_until_completed(window);

        const StatusRow* status_rows[] = {parts_of(window).udp_row, parts_of(window).tcp_row,
                                          parts_of(window).dns_row};
        // rows holds pill and detail in turn, so row i has its texts at 2 * i and 2 * i + 1; DNS,
        // row 2, reads entries 4 and 5.
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(status_rows[i]->status->text(), rows[2 * i]);
            QCOMPARE(status_rows[i]->detail->text(), rows[2 * i + 1]);
        }
        // The accessible name joins pill and detail in one phrase, for example "Tunnel UDP: FAIL,
        // Failed port: 1294".
        QCOMPARE(parts_of(window).udp_row->accessibleName(),
                 QString("Tunnel UDP: %1, %2").arg(rows[0], rows[1]));
        QCOMPARE(parts_of(window).connectivity_summary->text(), summary);
        const MetricCard* metric_cards[] = {
            parts_of(window).metric_ping, parts_of(window).metric_download,
            parts_of(window).metric_upload, parts_of(window).metric_server};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(metric_cards[i]->value_label->text(), cards[i]);
        }
        QCOMPARE(parts_of(window).capacity_summary->text(), capacity);
        QCOMPARE(parts_of(window).capacity_summary->accessibleName(),
                 "Camera capacity: " + capacity);
    }

    // What the tiles say, they say in its colours: FAIL in the red of the FAIL
    // pills, no verdict yet in the grey of the pending ones, a speed test that
    // measured nothing in amber; PASS and the camera estimate keep their green.
    void tiles_take_the_colours_of_what_they_show_data() {
        QTest::addColumn<QString>("moment");  // before the run, running, completed or stopped
        QTest::addColumn<AssessmentReport>("report");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QColor>("summary_colour");
        QTest::addColumn<QColor>("summary_background");
        QTest::addColumn<QColor>("capacity_colour");
        QTest::addColumn<QColor>("capacity_background");

        const QColor green("#35650C"), pale_green("#E2F0C9");
        const QColor red("#A72424"), pale_red("#FDE8E7");
        const QColor grey("#506070"), pale_grey("#EEF3F8");
        const QColor amber("#7A4F00"), pale_amber("#FFF1D6");
        AssessmentReport udp_failed = all_pass();
        udp_failed.udp_ok = false;
        udp_failed.udp_results[1] = probe("UDP", 1294, "inconclusive", 2001.0);
        AssessmentReport no_speed = all_pass();
        no_speed.speed_results.reset();
        no_speed.speed_error = "Could not reach any speed-test server.";

        // Before a run and during one there is no verdict, so the summary is grey, while the
        // capacity tile already has its green.
        QTest::newRow("before the first run")
            << "before" << all_pass() << "PENDING" << grey << pale_grey << green << pale_green;
        QTest::newRow("running") << "running" << all_pass() << "RUNNING" << grey << pale_grey
                                 << green << pale_green;
        QTest::newRow("every check passed")
            << "completed" << all_pass() << "PASS" << green << pale_green << green << pale_green;
        QTest::newRow("a check failed")
            << "completed" << udp_failed << "FAIL" << red << pale_red << green << pale_green;
        QTest::newRow("speed test unavailable")
            << "completed" << no_speed << "PASS" << green << pale_green << amber << pale_amber;
        QTest::newRow("a failed run, unavailable")
            << "completed" << sample_reports::behind_login_page() << "FAIL" << red << pale_red
            << amber << pale_amber;
        // The checks were all in when the run was stopped, so the summary still gives its verdict.
        // The capacity tile stays green: amber is for a speed test that ended without figures.
        QTest::newRow("stopped after the checks, one failed")
            << "stopped" << udp_failed << "FAIL" << red << pale_red << green << pale_green;
    }

    void tiles_take_the_colours_of_what_they_show() {
        QFETCH(QString, moment);
        QFETCH(AssessmentReport, report);
        QFETCH(QString, summary);
        QFETCH(QColor, summary_colour);
        QFETCH(QColor, summary_background);
        QFETCH(QColor, capacity_colour);
        QFETCH(QColor, capacity_background);

        // The checks' results, then a wait for the test before the report.
        const auto checks = [report](const AssessmentProgress& p) {
            p(site_assessment::UdpSuiteFinished{report.udp_ok, report.udp_results});
            p(site_assessment::TcpSuiteFinished{report.tcp_ok, report.tcp_results});
            p(site_assessment::DnsTestFinished{report.dns_result});
        };
        // One step and then the report, so the run can be held before the checks, held between
        // checks and report, or let through to its end. Declared before the window, this object
        // outlives it and then opens the gate for a run that is still waiting.
        SteppedRunner stepped({checks}, report);
        MainWindow window(stepped.runner());
        window.show();
        window.activateWindow();
        // Keyboard focus counts only in the active window, and look_of() needs the tile to have it
        // for the ring to be drawn.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        if (moment != "before") {
            parts_of(window).run_button->click();
        }
        if (moment == "completed") {
            stepped.finish_all();
            wait_until_completed(window);
        } else if (moment == "stopped") {
            // A single permit plays the checks and leaves the run waiting before its report. The
            // queued signals are then delivered by hand, so the window has the results when it is
            // told to stop.
            stepped.allow_one();
            QTRY_COMPARE_WITH_TIMEOUT(stepped.steps_played(), 1, 10000);
            QCoreApplication::sendPostedEvents();
            window.stop_assessment();
        }

        QCOMPARE(parts_of(window).connectivity_summary->text(), summary);
        QCOMPARE(parts_of(window).connectivity_summary->accessibleName(),
                 "Connectivity summary: " + summary);
        const struct {
            QLabel* tile;
            QColor colour;
            QColor background;
        } tiles[] = {
            {parts_of(window).connectivity_summary, summary_colour, summary_background},
            {parts_of(window).capacity_summary, capacity_colour, capacity_background},
        };
        for (const auto& expected : tiles) {
            const TileLook look = look_of(expected.tile);
            QCOMPARE(look.text, expected.colour);
            QCOMPARE(look.background, expected.background);
            QCOMPARE(look.focus_ring, expected.colour);
            // 4.5 is the least ratio the web guidelines ask for normal text at level AA.
            QVERIFY2(contrast(look.text, look.background) >= 4.5,
                     qPrintable(expected.tile->text()));
        }
    }

    void error_escaping_the_run_shows_a_box_data() {
        QTest::addColumn<AssessmentRunner>("runner");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << AssessmentRunner([](const std::string&,
                                                        const AssessmentProgress&)
                                                         -> AssessmentReport {
            throw std::runtime_error("Random source failed: no entropy");
        }) << "Random source failed: no entropy";
        QTest::newRow("empty message")
            << AssessmentRunner(
                   [](const std::string&, const AssessmentProgress&) -> AssessmentReport {
                       throw std::runtime_error("");
                   })
            << "";
        // A thrown int carries no text. The box must come up all the same, empty, so handling
        // std::exception alone would not do.
        QTest::newRow("not a std::exception")
            << AssessmentRunner([](const std::string&,
                                   const AssessmentProgress&) -> AssessmentReport { throw 42; })
            << "";
    }

    void error_escaping_the_run_shows_a_box() {
        QFETCH(AssessmentRunner, runner);
        QFETCH(QString, message);

        MainWindow window(runner);
        window.show();
        FailureBox box;
        box.close_next();
        parts_of(window).run_button->click();

        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        QCOMPARE(box.title, QString("Assessment failed"));
        QCOMPARE(box.text, message);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.parent, &window);
        QCOMPARE(box.button_text, QColor("#202830"));
        wait_until_completed(window);
        // The result widgets keep their running texts.
        for (StatusRow* row :
             {parts_of(window).udp_row, parts_of(window).tcp_row, parts_of(window).dns_row}) {
            QCOMPARE(row->status->text(), QString("RUNNING"));
            QCOMPARE(row->detail->text(), QString("Checking..."));
        }
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("RUNNING"));
        QCOMPARE(parts_of(window).capacity_summary->text(),
                 QString("Running public speed test..."));
    }

    void texts_from_the_network_are_never_markup() {
        QTemporaryDir directory;
        const QString image = directory.filePath("local.png");
        // The file must be written before the watch is set up: it has to exist for that, and
        // writing it later would itself count as an open. From then on a label or box that
        // interpreted the tag and loaded the picture would give itself away.
        QImage(8, 8, QImage::Format_RGB32).save(image);
        const OpenWatch watch(image);
        const QString image_tag = QString("<img src=\"%1\">").arg(image);

        AssessmentReport measured = all_pass();
        measured.speed_results->server = "ACME <b>Fast</b> " + image_tag.toStdString();
        AssessmentReport failed = all_pass();
        failed.speed_results.reset();
        failed.speed_error = "<b>down</b> " + image_tag.toStdString();
        // Two places where such a text ends up are covered: the server card shows the name, the
        // capacity tile the error. Both are looked at in each pass, also when they show an
        // ordinary text.
        for (const AssessmentReport& report : {measured, failed}) {
            MainWindow window(
                [report](const std::string&, const AssessmentProgress&) { return report; });
            window.show();
            parts_of(window).run_button->click();
            wait_until_completed(window);
            QVERIFY(shows_text_as_it_is(parts_of(window).metric_server->value_label));
            QVERIFY(shows_text_as_it_is(parts_of(window).capacity_summary));
        }

        MainWindow window(
            [image_tag](const std::string&, const AssessmentProgress&) -> AssessmentReport {
                // The third way in is the message of an exception, which ends up in the box. There
                // the format is read directly, as the box is already closed when the test gets to
                // compare.
                throw std::runtime_error(("<i>Failed</i> " + image_tag).toStdString());
            });
        window.show();
        FailureBox box;
        box.close_next();
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        QCOMPARE(box.text, "<i>Failed</i> " + image_tag);
        QCOMPARE(box.format, Qt::PlainText);
        wait_until_completed(window);

        // Events queue up from the start, so one look at the end covers the three windows.
        QVERIFY2(!watch.opened(), "a text from the network loaded a local file");
    }

    void ping_card_shows_jitter_and_loaded_latency_until_the_next_run() {
        // A runner can be copied and is called on pool threads, so the counter is shared between
        // copies and atomic. fetch_add returns the value before the addition: 0 on the first run,
        // which alone gets the extra figures.
        const auto calls = std::make_shared<std::atomic<int>>(0);
        MainWindow window([calls](const std::string&, const AssessmentProgress&) {
            AssessmentReport report = all_pass();
            if (calls->fetch_add(1) == 0) {
                report.speed_results->jitter_ms = 2.4;
                report.speed_results->download_latency_ms = 45.0;
                report.speed_results->upload_latency_ms = 180.2;
            }
            return report;
        });
        window.show();
        parts_of(window).run_button->click();
        wait_until_completed(window);
        QVERIFY(parts_of(window).metric_ping->detail_label != nullptr);
        // Figures are rounded to whole ms: 2.4 to 2 and 180.2 to 180.
        QCOMPARE(parts_of(window).metric_ping->detail_label->text(),
                 QString::fromUtf8(
                     "jitter\u00a02\u00a0ms\u00a0\u00b7 loaded\u00a045\u00a0/\u00a0180\u00a0ms"));
        QVERIFY(!parts_of(window).metric_ping->detail_label->isHidden());
        QCOMPARE(parts_of(window).metric_ping->value_label->text(), QString("18 ms"));
        // The upload's loaded latency of 180 ms adds a sentence about live view. It follows the
        // estimate on a new line and leaves the text before it unchanged.
        QCOMPARE(
            parts_of(window).capacity_summary->text(),
            CAPACITY_41_MBPS +
                "\nLive view may lag on this site while the uplink is busy (180 ms under load).");

        parts_of(window).run_button->click();
        wait_until_completed(window);
        // The second report lacks the figures, so the line must be hidden and the extra sentence
        // gone, not left over from the run before.
        QVERIFY(parts_of(window).metric_ping->detail_label->isHidden());
        QCOMPARE(parts_of(window).capacity_summary->text(), CAPACITY_41_MBPS);
    }

    void run_after_a_failure_starts_from_the_reset_state() {
        const auto calls = std::make_shared<std::atomic<int>>(0);
        MainWindow window(
            [calls](const std::string&, const AssessmentProgress&) -> AssessmentReport {
                // The first call sees 0 and throws, the second sees 1 and returns a report.
                if (calls->fetch_add(1) == 0) {
                    throw std::runtime_error("first run fails");
                }
                return all_pass();
            });
        window.show();
        FailureBox box;
        box.close_next();
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        wait_until_completed(window);

        parts_of(window).run_button->click();
        // The failed run left its running texts on screen, so what counts here is that button and
        // combo box are locked again; the checks after the wait then show that new figures arrive.
        verify_running_state(window);
        wait_until_completed(window);
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PASS"));
        QCOMPARE(parts_of(window).metric_ping->value_label->text(), QString("18 ms"));
    }

    void save_report_needs_a_completed_run_on_screen() {
        SteppedRunner gated;
        const auto calls = std::make_shared<std::atomic<int>>(0);
        MainWindow window(
            [calls, gated_runner = gated.runner()](
                const std::string& key, const AssessmentProgress& progress) -> AssessmentReport {
                // Only the call that sees 1, the second, throws.
                if (calls->fetch_add(1) == 1) {
                    throw std::runtime_error("second run fails");
                }
                return gated_runner(key, progress, {});
            });
        window.show();
        QVERIFY(!parts_of(window).save_report_button->isEnabled());

        parts_of(window).run_button->click();
        QTRY_COMPARE(gated.calls().size(), std::size_t(1));
        // The run stands at the gate here, so this is the state of the button during a run.
        QVERIFY(!parts_of(window).save_report_button->isEnabled());
        gated.finish_all();
        wait_until_completed(window);
        QVERIFY(parts_of(window).save_report_button->isEnabled());

        // A failed run leaves nothing on screen to save.
        FailureBox box;
        box.close_next();
        parts_of(window).run_button->click();
        // Disabled by the click itself, before the second run's failure is shown, and it must stay
        // so afterwards.
        QVERIFY(!parts_of(window).save_report_button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        wait_until_completed(window);
        QVERIFY(!parts_of(window).save_report_button->isEnabled());
    }
};

// Supplies main() with a QApplication and runs the slots. The moc file is included below because
// the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(AssessmentRunTest)
#include "assessment_run_test.moc"
