#pragma once

#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "assessment_runner.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_report/run_view.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QThreadPool;
class FindingsPanel;
class LiveThroughputChart;
class MetricCard;
class RunController;
class StatusRow;

inline const QString BUILD_LABEL = QStringLiteral("Qt macOS preview 2026-04-21");
inline const QString APP_TITLE = QStringLiteral("SITE ASSESSMENT TOOL - ") + BUILD_LABEL;

// The one window: region selector, run and stop buttons, three status rows
// with a summary tile and the findings below it, four speed-test cards and the
// camera-capacity tile with the live throughput chart below it.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Outside tests the runner is the engine's whole run. A run still going
    // when the window goes is told to stop; the process does not wait for it.
    explicit MainWindow(AssessmentRunner runner = run_engine_assessment);

  private:
    void _build_ui();
    QFrame* _make_panel_frame(const QString& title, const QString& subtitle);
    QLabel* _make_panel_subtitle(const QString& text);
    void _apply_styles();

  public:
    void reset_results();
    void set_running(bool running);
    void start_assessment();
    // The finished run: its view, built once, on screen.
    void apply_report(const site_assessment::AssessmentReport& report);
    void show_failure(const QString& message);
    // Stops the run in progress (the Stop button, Esc): its finished checks
    // stay, the rest return to their ready state, the speed cards show "--",
    // and nothing it sends afterwards is shown. Does nothing between runs.
    void stop_assessment();
    // Asks for a file and saves the last completed run's report there.
    void save_report();
    // Writes that report to path (see report_saving.hpp). Returns why it
    // could not, or an empty text; the window stays as it is.
    QString write_report(const QString& path) const;

    // A run's progress, on the GUI thread before its report.
    void show_progress(const site_assessment::ProgressEvent& event);

    QThreadPool* thread_pool = nullptr;
    QComboBox* server_combo = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* save_report_button = nullptr;
    QLabel* status_label = nullptr;
    StatusRow* udp_row = nullptr;
    StatusRow* tcp_row = nullptr;
    StatusRow* dns_row = nullptr;
    QLabel* connectivity_summary = nullptr;
    MetricCard* metric_ping = nullptr;
    MetricCard* metric_download = nullptr;
    MetricCard* metric_upload = nullptr;
    MetricCard* metric_server = nullptr;
    QLabel* capacity_summary = nullptr;
    FindingsPanel* findings_panel = nullptr;
    LiveThroughputChart* throughput_chart = nullptr;

  private:
    // Each row shows its check's verdict as the report will, and the Download
    // and Upload cards the live rate of their phase until the report's figures
    // replace it. The Server card's second line names the network measuring,
    // and why the ones before it failed; ping, jitter and server show once chosen.
    void display(const site_assessment::UdpSuiteFinished& finished);
    void display(const site_assessment::TcpSuiteFinished& finished);
    void display(const site_assessment::DnsTestFinished& finished);
    void display(const site_assessment::SpeedtestRate& rate);
    void display(const site_assessment::SpeedtestNetworkStarted& started);
    void display(const site_assessment::SpeedtestNetworkFailed& failed);
    void display(const site_assessment::ServerChosen& chosen);
    void display(const site_assessment::ThroughputSampled& sampled);
    // The rows show "Checking..." from the start.
    void display(const site_assessment::StepStarted&) {}
    // The tiles keep a screen reader's text in step with what they show.
    void show_summary(const QString& text);
    void show_capacity(const QString& text);
    void show_check(StatusRow* row, const site_assessment::report::CheckView& check);
    void drop_live_rates();
    // Each row and the capacity tile explain their findings; the panel lists them.
    void show_findings(const std::vector<site_assessment::Finding>& all);
    void show_run(const site_assessment::report::RunView& view);
    void show_network_line(const QString& network);
    void show_speed_figures(const site_assessment::report::SpeedView& speed);
    // Tab goes through the results in reading order, the findings among them.
    void order_result_focus();
    RunController* run_controller = nullptr;
    QStringList network_failures;
    // What each check of the current run showed when it ended; empty until then.
    std::optional<bool> udp_pass;
    std::optional<bool> tcp_pass;
    std::optional<bool> dns_pass;
    // The run on screen, kept for "Save report…"; none during a run or after a failed one.
    std::optional<site_assessment::report::RunView> last_view;
};
