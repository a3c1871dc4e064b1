// Runs from the window through an injected runner: running state, presenting
// a report, an error escaping the run, and a GUI thread that keeps turning.
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <future>
#include <stdexcept>

#include "assessment_signals.hpp"
#include "main_window.hpp"
#include "metric_card.hpp"
#include "sample_reports.hpp"
#include "status_row.hpp"

using site_assessment::AssessmentReport;
using namespace sample_reports;

Q_DECLARE_METATYPE(AssessmentRunner)

namespace {

const QString CAPACITY_41_MBPS =
    "Bandwidth is fine to run:\n"
    "14 cameras with Cloud Recording\n"
    "41 cameras with Edge Recording only\n"
    "\n"
    "* Estimate only. Stable bandwidth and average camera usage assumed.";

// What the message box said, read and closed from a timer so no test blocks.
struct FailureBox {
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QWidget* parent = nullptr;
    QColor button_text;  // the window's sheet reaches the box's button
    bool seen = false;
};

void close_next_message_box(FailureBox& box) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, &box] {
        auto* message_box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (message_box == nullptr) {
            return;
        }
        QAbstractButton* ok = message_box->button(QMessageBox::Ok);
        QVERIFY(ok != nullptr);
        box = {message_box->windowTitle(), message_box->text(), message_box->icon(),
               message_box->parentWidget(), ok->palette().color(QPalette::ButtonText), true};
        message_box->accept();
        poll->stop();
        poll->deleteLater();
    });
    poll->start(10);
}

// A runner that blocks on the pool thread until released; released at the
// latest when it goes out of scope, so no test leaves the pool waiting.
class GatedRunner {
public:
    ~GatedRunner() { release(); }

    AssessmentRunner runner() {
        return [this](const std::string& key) {
            calls.fetch_add(1);
            last_key = key;
            ran_off_gui_thread = QThread::currentThread() != qApp->thread();
            gate_future.wait();
            return all_pass();
        };
    }
    void release() {
        if (!released.exchange(true)) {
            gate.set_value();
        }
    }

    std::atomic<int> calls{0};
    std::atomic<bool> ran_off_gui_thread{false};
    std::string last_key;  // read only after the run has been released and delivered

private:
    std::promise<void> gate;
    std::shared_future<void> gate_future = gate.get_future().share();
    std::atomic<bool> released{false};
};

void verify_running_state(MainWindow& window) {
    QVERIFY(!window.server_combo->isEnabled());
    QVERIFY(!window.run_button->isEnabled());
    QCOMPARE(window.status_label->text(), QString("RUNNING ASSESSMENT..."));
    for (StatusRow* row : {window.udp_row, window.tcp_row, window.dns_row}) {
        QCOMPARE(row->status->text(), QString("RUNNING"));
        QCOMPARE(row->detail->text(), QString("Checking..."));
    }
    QCOMPARE(window.connectivity_summary->text(), QString("RUNNING"));
    QCOMPARE(window.capacity_summary->text(), QString("Running public speed test..."));
    for (MetricCard* card : {window.metric_ping, window.metric_download, window.metric_upload,
                             window.metric_server}) {
        QCOMPARE(card->value_label->text(), QString("--"));
    }
}

void wait_until_completed(MainWindow& window) {
    QTRY_VERIFY_WITH_TIMEOUT(window.run_button->isEnabled(), 10000);
    QCOMPARE(window.status_label->text(), QString("ASSESSMENT COMPLETED"));
    QVERIFY(window.server_combo->isEnabled());
}

}  // namespace

class AssessmentRunTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QApplication::setStyle("Fusion"); }
    void cleanup() { QThreadPool::globalInstance()->waitForDone(); }

    void click_enters_running_state_before_the_event_loop_turns() {
        GatedRunner gated;
        MainWindow window(gated.runner());
        window.show();
        window.server_combo->setCurrentIndex(1);

        // Two quick clicks before the event loop runs again: the first disables the button.
        QTest::mouseClick(window.run_button, Qt::LeftButton);
        verify_running_state(window);
        QTest::mouseClick(window.run_button, Qt::LeftButton);
        window.run_button->click();

        QTRY_COMPARE(gated.calls.load(), 1);
        QVERIFY(gated.ran_off_gui_thread.load());
        gated.release();
        wait_until_completed(window);
        QCOMPARE(gated.calls.load(), 1);
        QCOMPARE(gated.last_key, std::string("WEST"));
    }

    void report_arrives_through_the_gui_event_loop() {
        MainWindow window([](const std::string&) { return all_pass(); });
        window.show();
        window.run_button->click();
        // The run has ended and emitted; nothing is shown until the GUI thread turns.
        QThreadPool::globalInstance()->waitForDone();
        verify_running_state(window);
        wait_until_completed(window);
        QCOMPARE(window.connectivity_summary->text(), QString("PASS"));
    }

    void event_loop_keeps_turning_while_the_run_blocks() {
        GatedRunner gated;
        MainWindow window(gated.runner());
        window.show();
        window.run_button->click();
        QTRY_COMPARE(gated.calls.load(), 1);

        int ticks = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, [&ticks] { ++ticks; });
        ticker.start(5);
        QTRY_VERIFY(ticks >= 10);
        verify_running_state(window);

        gated.release();
        wait_until_completed(window);
        QCOMPARE(window.connectivity_summary->text(), QString("PASS"));
    }

    void report_is_presented_data() {
        QTest::addColumn<AssessmentReport>("report");
        QTest::addColumn<QStringList>("rows");  // pill, detail for UDP, TCP and DNS
        QTest::addColumn<QString>("summary");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("capacity");

        const QStringList measured{"18 ms", "94.2 Mbps", "41.5 Mbps", "Metro Fibre - Lyon, FR"};
        const QStringList dashes{"--", "--", "--", "--"};

        QTest::newRow("all pass")
            << all_pass()
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "PASS", "23.4 ms"}
            << "PASS" << measured << CAPACITY_41_MBPS;

        AssessmentReport one_fail = all_pass();
        one_fail.udp_ok = false;
        one_fail.udp_results[1] = probe("UDP", 1294, "inconclusive", 2001.0);
        QTest::newRow("one fail")
            << one_fail
            << QStringList{"FAIL", "Failed port: 1294", "PASS", "30.0 ms avg", "PASS", "23.4 ms"}
            << "FAIL" << measured << CAPACITY_41_MBPS;

        AssessmentReport dns_failed = all_pass();
        dns_failed.dns_result = dns("failed", 5.0);
        QTest::newRow("dns failed shows its time")
            << dns_failed
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "FAIL", "5.0 ms"}
            << "FAIL" << measured << CAPACITY_41_MBPS;

        AssessmentReport no_speed = all_pass();
        no_speed.tcp_ok = false;
        no_speed.tcp_results = {probe("TCP", 443, "failed", 3000.2),
                                probe("TCP", 444, "failed", 3000.4)};
        no_speed.dns_result = dns("resolved", std::nullopt);
        no_speed.speed_results.reset();
        no_speed.speed_error = "Could not reach any speed-test server.";
        QTest::newRow("no speed results")
            << no_speed
            << QStringList{"PASS", "12.3 ms avg", "FAIL", "Failed ports: 443, 444", "PASS", "--"}
            << "FAIL" << dashes
            << "Speedtest unavailable: Could not reach any speed-test server.";

        AssessmentReport empty_error = all_pass();
        empty_error.speed_results.reset();
        empty_error.speed_error = "";
        QTest::newRow("empty speed error")
            << empty_error
            << QStringList{"PASS", "12.3 ms avg", "PASS", "30.0 ms avg", "PASS", "23.4 ms"}
            << "PASS" << dashes << "Speedtest unavailable: ";

        AssessmentReport slow_link = all_pass();
        slow_link.speed_results = SpeedResults{"640 ms", "0.9 Mbps", "0.4 Mbps", "Public server - Unknown", 0.4};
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

        MainWindow window([report](const std::string&) { return report; });
        window.show();
        window.run_button->click();
        wait_until_completed(window);

        const StatusRow* status_rows[] = {window.udp_row, window.tcp_row, window.dns_row};
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(status_rows[i]->status->text(), rows[2 * i]);
            QCOMPARE(status_rows[i]->detail->text(), rows[2 * i + 1]);
        }
        QCOMPARE(window.udp_row->accessibleName(),
                 QString("Tunnel UDP: %1, %2").arg(rows[0], rows[1]));
        QCOMPARE(window.connectivity_summary->text(), summary);
        const MetricCard* metric_cards[] = {window.metric_ping, window.metric_download,
                                            window.metric_upload, window.metric_server};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(metric_cards[i]->value_label->text(), cards[i]);
        }
        QCOMPARE(window.capacity_summary->text(), capacity);
        QCOMPARE(window.capacity_summary->accessibleName(), "Camera capacity: " + capacity);
    }

    void error_escaping_the_run_shows_a_box_data() {
        QTest::addColumn<AssessmentRunner>("runner");
        QTest::addColumn<QString>("message");
        QTest::newRow("message") << AssessmentRunner([](const std::string&) -> AssessmentReport {
            throw std::runtime_error("Random source failed: no entropy");
        }) << "Random source failed: no entropy";
        QTest::newRow("empty message") << AssessmentRunner([](const std::string&) -> AssessmentReport {
            throw std::runtime_error("");
        }) << "";
        QTest::newRow("not a std::exception") << AssessmentRunner([](const std::string&) -> AssessmentReport {
            throw 42;
        }) << "";
    }

    void error_escaping_the_run_shows_a_box() {
        QFETCH(AssessmentRunner, runner);
        QFETCH(QString, message);

        MainWindow window(runner);
        window.show();
        FailureBox box;
        close_next_message_box(box);
        window.run_button->click();

        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        QCOMPARE(box.title, QString("Assessment failed"));
        QCOMPARE(box.text, message);
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.parent, &window);
        QCOMPARE(box.button_text, QColor("#202830"));
        wait_until_completed(window);
        // The result widgets keep their running texts.
        for (StatusRow* row : {window.udp_row, window.tcp_row, window.dns_row}) {
            QCOMPARE(row->status->text(), QString("RUNNING"));
            QCOMPARE(row->detail->text(), QString("Checking..."));
        }
        QCOMPARE(window.connectivity_summary->text(), QString("RUNNING"));
        QCOMPARE(window.capacity_summary->text(), QString("Running public speed test..."));
    }

    void run_after_a_failure_starts_from_the_reset_state() {
        int calls = 0;
        MainWindow window([&calls](const std::string&) -> AssessmentReport {
            if (++calls == 1) {
                throw std::runtime_error("first run fails");
            }
            return all_pass();
        });
        window.show();
        FailureBox box;
        close_next_message_box(box);
        window.run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        wait_until_completed(window);

        window.run_button->click();
        verify_running_state(window);
        wait_until_completed(window);
        QCOMPARE(window.connectivity_summary->text(), QString("PASS"));
        QCOMPARE(window.metric_ping->value_label->text(), QString("18 ms"));
    }

    void save_report_needs_a_completed_run_on_screen() {
        GatedRunner gated;
        int calls = 0;
        const AssessmentRunner gated_runner = gated.runner();
        MainWindow window([&](const std::string& key) -> AssessmentReport {
            if (++calls == 2) {
                throw std::runtime_error("second run fails");
            }
            return gated_runner(key);
        });
        window.show();
        QVERIFY(!window.save_report_button->isEnabled());

        window.run_button->click();
        QTRY_COMPARE(gated.calls.load(), 1);
        QVERIFY(!window.save_report_button->isEnabled());
        gated.release();
        wait_until_completed(window);
        QVERIFY(window.save_report_button->isEnabled());

        // A failed run leaves nothing on screen to save.
        FailureBox box;
        close_next_message_box(box);
        window.run_button->click();
        QVERIFY(!window.save_report_button->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(box.seen, 10000);
        wait_until_completed(window);
        QVERIFY(!window.save_report_button->isEnabled());
    }
};

QTEST_MAIN(AssessmentRunTest)
#include "assessment_run_test.moc"
