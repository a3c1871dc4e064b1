#pragma once

#include <QMainWindow>
#include <QString>
#include <optional>
#include <vector>

#include "assessment_runner.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_report/report_context.hpp"

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class QThreadPool;
class MetricCard;
class StatusRow;

inline const QString BUILD_LABEL = QStringLiteral("Qt macOS preview 2026-04-21");
inline const QString APP_TITLE = QStringLiteral("SITE ASSESSMENT TOOL - ") + BUILD_LABEL;

// The one window: region selector and run button, three status rows with a
// summary tile, four speed-test cards and the camera-capacity tile.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    // Outside tests the runner is the engine's whole run.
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
    void apply_report(const site_assessment::AssessmentReport& report);
    void show_failure(const QString& message);
    // Asks for a file and saves the last completed run's report there.
    void save_report();
    // Writes that report to path: PDF for ".pdf", HTML for ".html" or ".htm".
    // Returns why it could not, or an empty text; the window stays as it is.
    QString write_report(const QString& path) const;

    // A run's progress, on the GUI thread before its report: each row shows its
    // check's verdict as the report will, and the Download and Upload cards the
    // live rate of their phase until the report's figures replace it.
    void show_udp_result(bool udp_ok, const std::vector<site_assessment::TestResult>& udp_results);
    void show_tcp_result(bool tcp_ok, const std::vector<site_assessment::TestResult>& tcp_results);
    void show_dns_result(const site_assessment::TestResult& dns_result);
    void show_live_rate(site_assessment::SpeedtestPhase phase, double mbps);

    QThreadPool* thread_pool = nullptr;
    QComboBox* server_combo = nullptr;
    QPushButton* run_button = nullptr;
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

private:
    // The tiles keep a screen reader's text in step with what they show.
    void show_summary(const QString& text);
    void show_capacity(const QString& text);
    void show_suite_result(StatusRow* row, bool ok,
                           const std::vector<site_assessment::TestResult>& results);
    void drop_live_rates();
    // Each row and the capacity tile explain their findings.
    void show_findings(const site_assessment::AssessmentReport& report);

    const AssessmentRunner assessment_runner;
    QString run_region;
    // The run on screen, kept for "Save report…"; none during a run or after a failed one.
    std::optional<site_assessment::AssessmentReport> last_report;
    std::optional<site_assessment::report::ReportContext> last_context;
};
