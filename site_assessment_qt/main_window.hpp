#pragma once

#include <QMainWindow>
#include <QString>
#include <optional>

#include "site_assessment_core/assessment_runner.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_report/run_view.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QThreadPool;
class ConnectivityPanel;
class RunController;
class SpeedPanel;

inline const QString BUILD_LABEL = QStringLiteral("Qt macOS preview 2026-04-21");
inline const QString APP_TITLE = QStringLiteral("SITE ASSESSMENT TOOL - ") + BUILD_LABEL;

// The one window: its header, the controls box (region selector, run, stop and
// save buttons, the status line) and two panel frames side by side, filled by
// the connectivity panel and the speed panel. It builds them and wires the run to them.
class MainWindow : public QMainWindow {
    Q_OBJECT

  public:
    // Outside tests the runner is the engine's whole run. A run still going
    // when the window goes is told to stop; the process does not wait for it.
    explicit MainWindow(site_assessment::AssessmentRunner runner = {});

  private:
    void _build_ui();
    QFrame* _make_panel_frame(const QString& title, const QString& subtitle);
    QLabel* _make_panel_subtitle(const QString& text);
    void _apply_styles();
    QFrame* build_controls();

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

  private:
    // Each row shows its check's verdict as the report will; the speed panel
    // shows the live rates, the chosen server and the network measuring.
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
    // Tab goes through the results in reading order, the findings among them.
    void order_result_focus();

    QThreadPool* thread_pool = nullptr;
    QComboBox* server_combo = nullptr;
    QPushButton* run_button = nullptr;
    QPushButton* stop_button = nullptr;
    QPushButton* save_report_button = nullptr;
    QLabel* status_label = nullptr;
    ConnectivityPanel* connectivity_panel = nullptr;
    SpeedPanel* speed_panel = nullptr;
    RunController* run_controller = nullptr;
    // The run on screen, kept for "Save report…"; none during a run or after a failed one.
    std::optional<site_assessment::report::RunView> last_view;
};
