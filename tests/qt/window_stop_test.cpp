// Stopping a run from the window (Stop, Esc) with stand-ins that wait as the
// engine waits on a silent port: the run ends within a second, what finished
// stays, the rest returns to ready, a new run starts at once, and nothing a
// stopped run says late reaches the screen.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QThreadPool>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "findings_panel.hpp"
#include "main_window.hpp"
#include "metric_card.hpp"
#include "sample_reports.hpp"
#include "site_assessment_core/assessment.hpp"
#include "status_row.hpp"
#include "window_parts.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::AssessmentReport;
using site_assessment::AssessmentRunner;
using namespace std::chrono_literals;

namespace {

// A run that reports its UDP suite and then waits in the TCP suite, as a probe
// waits on a port that drops packets, until it is stopped (at most 30 s). It
// then ends as the engine does, or, when it ignores its token, reports on.
struct SilentPortRun {
    std::atomic<bool> waiting{false};
    std::atomic<bool> ended{false};
    std::atomic<bool> ignores_stop{false};
    std::atomic<bool> go_on{false};  // lets a run that ignores its token carry on

    AssessmentReport run(const AssessmentProgress& progress, std::stop_token stop) {
        const AssessmentReport checks = sample_reports::all_pass();
        progress(site_assessment::UdpSuiteFinished{checks.udp_ok, checks.udp_results});
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        waiting = true;
        if (ignores_stop) {
            for (int i = 0; i < 6000 && !go_on; ++i) {
                std::this_thread::sleep_for(5ms);
            }
        } else {
            wake.wait_for(lock, stop, 30s, [] { return false; });
        }
        ended = true;
        if (stop.stop_requested() && !ignores_stop) {
            throw site_assessment::AssessmentStopped();
        }
        // Late words of a run that did not listen: they must never show.
        AssessmentReport late = sample_reports::udp_filtered();
        late.tcp_ok = false;
        progress(site_assessment::TcpSuiteFinished{
            false, {sample_reports::probe("TCP", 443, "failed", 3000.0)}});
        return late;
    }
};

// The first run waits on a silent port; every later one passes at once.
AssessmentRunner first_run_waits(const std::shared_ptr<SilentPortRun>& silent) {
    auto calls = std::make_shared<std::atomic<int>>(0);
    return [silent, calls](const std::string&, const AssessmentProgress& progress,
                           const site_assessment::AssessmentOptions& options) {
        if (calls->fetch_add(1) == 0) {
            return silent->run(progress, options.stop);
        }
        return sample_reports::all_pass();
    };
}

void start_and_wait_in_tcp(MainWindow& window, const SilentPortRun& silent) {
    parts_of(window).run_button->click();
    QCOMPARE(window.focusWidget(), parts_of(window).stop_button);
    QVERIFY(parts_of(window).stop_button->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(silent.waiting.load(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(parts_of(window).udp_row->status->text(), QString("PASS"), 10000);
}

void verify_stopped(MainWindow& window) {
    QCOMPARE(parts_of(window).status_label->text(), QString("ASSESSMENT STOPPED"));
    QVERIFY(parts_of(window).run_button->isEnabled());
    QVERIFY(parts_of(window).server_combo->isEnabled());
    QVERIFY(!parts_of(window).stop_button->isEnabled());
    QVERIFY(!parts_of(window).save_report_button->isEnabled());  // a stopped run is no report
    QCOMPARE(parts_of(window).udp_row->status->text(), QString("PASS"));
    QCOMPARE(parts_of(window).udp_row->detail->text(), QString("12.3 ms avg"));
    for (StatusRow* row : {parts_of(window).tcp_row, parts_of(window).dns_row}) {
        QCOMPARE(row->status->text(), QString("PENDING"));
        QCOMPARE(row->detail->text(), QString("--"));
    }
    QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PENDING"));
    for (MetricCard* card : {parts_of(window).metric_ping, parts_of(window).metric_download,
                             parts_of(window).metric_upload, parts_of(window).metric_server}) {
        QCOMPARE(card->value_label->text(), QString("--"));
    }
    QCOMPARE(parts_of(window).capacity_summary->text(), QString("Waiting to run."));
    QVERIFY(parts_of(window).findings_panel->isHidden());
    QCOMPARE(window.focusWidget(), parts_of(window).run_button);
}

}  // namespace

class WindowStopTest : public QObject {
    Q_OBJECT

  private slots:
    void initTestCase() { QApplication::setStyle("Fusion"); }
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void stop_ends_the_run_within_a_second_data() {
        QTest::addColumn<bool>("by_escape");
        QTest::newRow("Esc") << true;
        QTest::newRow("Stop button") << false;
    }

    void stop_ends_the_run_within_a_second() {
        QFETCH(bool, by_escape);
        const auto silent = std::make_shared<SilentPortRun>();
        MainWindow window(first_run_waits(silent));
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        start_and_wait_in_tcp(window, *silent);

        QElapsedTimer elapsed;
        elapsed.start();
        if (by_escape) {
            QTest::keyClick(window.focusWidget(), Qt::Key_Escape);
        } else {
            QTest::keyClick(parts_of(window).stop_button, Qt::Key_Space);
        }
        verify_stopped(window);
        QTRY_VERIFY_WITH_TIMEOUT(silent->ended.load(), 1000);
        qInfo("the run ended %lld ms after the stop", static_cast<long long>(elapsed.elapsed()));

        // A new run starts at once and completes, sharing nothing with the stopped one.
        QTest::keyClick(parts_of(window).run_button, Qt::Key_Space);
        QCOMPARE(parts_of(window).status_label->text(), QString("RUNNING ASSESSMENT..."));
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        QCOMPARE(parts_of(window).status_label->text(), QString("ASSESSMENT COMPLETED"));
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PASS"));
        QCOMPARE(parts_of(window).metric_ping->value_label->text(), QString("18 ms"));
        QVERIFY(parts_of(window).save_report_button->isEnabled());
        QCOMPARE(window.focusWidget(), parts_of(window).connectivity_summary);
    }

    void a_stopped_runs_late_words_never_show() {
        const auto silent = std::make_shared<SilentPortRun>();
        silent->ignores_stop = true;
        auto second_may_end = std::make_shared<std::atomic<bool>>(false);
        auto calls = std::make_shared<std::atomic<int>>(0);
        MainWindow window([=](const std::string&, const AssessmentProgress& progress,
                              const site_assessment::AssessmentOptions& options) {
            if (calls->fetch_add(1) == 0) {
                return silent->run(progress, options.stop);
            }
            // The window's end stops this run, should the test end before letting it go.
            while (!second_may_end->load() && !options.stop.stop_requested()) {
                std::this_thread::sleep_for(5ms);
            }
            return sample_reports::all_pass();
        });
        // The first run listens to nothing else, should the test end before letting it go.
        const auto let_go = qScopeGuard([silent] { silent->go_on = true; });
        window.show();
        start_and_wait_in_tcp(window, *silent);
        window.stop_assessment();
        verify_stopped(window);

        parts_of(window).run_button->click();
        QTRY_COMPARE_WITH_TIMEOUT(calls->load(), 2, 10000);
        silent->go_on = true;  // the first run now reports a TCP failure and a report
        QTRY_VERIFY_WITH_TIMEOUT(silent->ended.load(), 10000);
        QTest::qWait(200);  // room for its signals to arrive
        QCOMPARE(parts_of(window).tcp_row->status->text(), QString("RUNNING"));
        QCOMPARE(parts_of(window).status_label->text(), QString("RUNNING ASSESSMENT..."));
        QVERIFY(parts_of(window).findings_panel->isHidden());

        *second_may_end = true;
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        QCOMPARE(parts_of(window).tcp_row->status->text(), QString("PASS"));
        QCOMPARE(parts_of(window).findings_panel->items().front()->text(), NOTHING_TO_ACT_ON);
    }

    void stop_between_runs_does_nothing() {
        MainWindow window([](const std::string&, const AssessmentProgress&) {
            return sample_reports::all_pass();
        });
        window.show();
        window.stop_assessment();
        QCOMPARE(parts_of(window).status_label->text(), QString("READY"));
        parts_of(window).run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts_of(window).run_button->isEnabled(), 10000);
        window.stop_assessment();
        QCOMPARE(parts_of(window).status_label->text(), QString("ASSESSMENT COMPLETED"));
        QCOMPARE(parts_of(window).connectivity_summary->text(), QString("PASS"));
        QVERIFY(parts_of(window).save_report_button->isEnabled());
    }
};

QTEST_MAIN(WindowStopTest)
#include "window_stop_test.moc"
