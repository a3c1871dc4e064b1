#include "main_window.hpp"

#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>
#include <QThreadPool>
#include <QVBoxLayout>
#include <QWidget>
#include <utility>
#include <variant>

#include "findings_explanation.hpp"
#include "findings_panel.hpp"
#include "live_throughput_chart.hpp"
#include "metric_card.hpp"
#include "report_saving.hpp"
#include "resource_path.hpp"
#include "run_controller.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/presentation.hpp"
#include "status_row.hpp"
#include "utf8_text.hpp"
#include "window_accessibility.hpp"
#include "window_style_sheet.hpp"

namespace {

const QString CAPACITY_DESCRIPTION = QStringLiteral("Cameras the measured upload can carry");

QString state_word(bool pass) { return pass ? QStringLiteral("pass") : QStringLiteral("fail"); }

// The header image when its file exists (even if it then fails to load),
// otherwise the name as bold text.
QLabel* make_wordmark() {
    auto* wordmark = new QLabel;
    wordmark->setObjectName("wordmark");
    const QString image_path = resource_path("orvantis_logo_header.png");
    if (QFile::exists(image_path)) {
        wordmark->setPixmap(QPixmap(image_path));
    } else {
        wordmark->setText("ORVANTIS");
        QFont font;
        font.setPointSize(28);
        font.setBold(true);
        wordmark->setFont(font);
    }
    wordmark->setAccessibleName("ORVANTIS");
    return wordmark;
}

}  // namespace

MainWindow::MainWindow(AssessmentRunner runner) {
    install_window_accessibility();
    setWindowTitle(APP_TITLE);
    resize(1160, 820);
    const QString icon_path = resource_path("app_logo.png");
    if (QFile::exists(icon_path)) {
        setWindowIcon(QIcon(icon_path));
    }
    thread_pool = QThreadPool::globalInstance();
    _build_ui();
    reset_results();
    _apply_styles();

    run_controller = new RunController(std::move(runner), thread_pool);
    run_controller->setParent(this);
    connect(run_controller, &RunController::progress, this, &MainWindow::show_progress);
    connect(run_controller, &RunController::finished, this, &MainWindow::apply_report);
    connect(run_controller, &RunController::failed, this, &MainWindow::show_failure);
}

void MainWindow::_build_ui() {
    auto* central = new QWidget;
    central->setObjectName("centralRoot");
    setCentralWidget(central);
    auto* root_layout = new QVBoxLayout(central);
    root_layout->setContentsMargins(0, 0, 0, 0);
    root_layout->setSpacing(0);

    auto* header = new QFrame;
    header->setObjectName("headerBar");
    auto* header_layout = new QHBoxLayout(header);
    header_layout->setContentsMargins(20, 18, 20, 18);
    header_layout->setSpacing(16);
    header_layout->addWidget(make_wordmark());
    header_layout->addStretch();
    auto* header_title = new QLabel("SITE ASSESSMENT TOOL");
    header_title->setObjectName("headerTitle");
    header_layout->addWidget(header_title);
    root_layout->addWidget(header);

    auto* content = new QWidget;
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(18, 12, 18, 8);
    content_layout->setSpacing(4);
    root_layout->addWidget(content, 1);

    auto* subtitle = new QLabel(
        "Run local tunnel reachability, DNS, and public speed testing from this device.");
    subtitle->setObjectName("subtitle");
    content_layout->addWidget(subtitle);

    auto* controls = new QFrame;
    controls->setObjectName("controlsBox");
    auto* controls_layout = new QHBoxLayout(controls);
    controls_layout->setContentsMargins(16, 16, 16, 16);
    controls_layout->setSpacing(12);

    auto* selector_column = new QVBoxLayout;
    selector_column->setSpacing(6);
    auto* field_label = new QLabel("Server Probe");
    field_label->setObjectName("fieldLabel");
    server_combo = new QComboBox;
    field_label->setBuddy(server_combo);  // its name for a screen reader
    for (const auto& [key, host] : site_assessment::SERVER_OPTIONS) {
        server_combo->addItem(from_utf8(key));
    }
    server_combo->setMinimumWidth(110);
    selector_column->addWidget(field_label);
    selector_column->addWidget(server_combo);
    controls_layout->addLayout(selector_column);

    run_button = new QPushButton("Run assessment");
    connect(run_button, &QPushButton::clicked, this, &MainWindow::start_assessment);
    controls_layout->addWidget(run_button, 0, Qt::AlignBottom);

    status_label = new QLabel("READY");
    status_label->setObjectName("statusText");
    QFont status_font;
    status_font.setBold(true);
    status_label->setFont(status_font);
    controls_layout->addWidget(status_label, 0, Qt::AlignBottom);
    controls_layout->addStretch();
    // At the box's right end: the controls before it keep their places.
    stop_button = new QPushButton("Stop");
    stop_button->setEnabled(false);
    stop_button->setAccessibleDescription("Stop the assessment in progress (Esc)");
    connect(stop_button, &QPushButton::clicked, this, &MainWindow::stop_assessment);
    controls_layout->addWidget(stop_button, 0, Qt::AlignBottom);
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::stop_assessment);
    save_report_button = new QPushButton(QStringLiteral("Save report\u2026"));
    save_report_button->setEnabled(false);
    save_report_button->setAccessibleDescription(
        "Save the last completed run as a PDF, HTML or JSON report");
    connect(save_report_button, &QPushButton::clicked, this, &MainWindow::save_report);
    controls_layout->addWidget(save_report_button, 0, Qt::AlignBottom);
    content_layout->addWidget(controls);

    auto* separator = new QFrame;
    separator->setObjectName("contentSeparator");
    separator->setFixedHeight(1);
    content_layout->addWidget(separator);

    auto* content_row = new QHBoxLayout;
    content_row->setSpacing(14);
    content_layout->addLayout(content_row, 1);

    QFrame* connectivity_panel =
        _make_panel_frame("Connectivity and DNS", "Simplified tunnel reachability and DNS status.");
    auto* connectivity_layout = qobject_cast<QVBoxLayout*>(connectivity_panel->layout());
    udp_row = new StatusRow("Tunnel UDP");
    tcp_row = new StatusRow("Tunnel TCP");
    dns_row = new StatusRow("DNS");
    connectivity_summary = new QLabel("PENDING");
    connectivity_summary->setObjectName("summaryTile");
    connectivity_summary->setTextFormat(Qt::PlainText);
    QFont summary_font;
    summary_font.setPointSize(18);
    summary_font.setBold(true);
    connectivity_summary->setFont(summary_font);
    connectivity_summary->setAccessibleDescription(
        "PASS when Tunnel UDP, Tunnel TCP and DNS all pass");
    connectivity_summary->setFocusPolicy(Qt::TabFocus);
    connectivity_layout->addWidget(udp_row);
    connectivity_layout->addWidget(tcp_row);
    connectivity_layout->addWidget(dns_row);
    connectivity_layout->addWidget(connectivity_summary);
    // Below the verdict, in the panel's spare height.
    findings_panel = new FindingsPanel;
    connectivity_layout->addWidget(findings_panel, 1);
    connectivity_layout->addStretch();
    content_row->addWidget(connectivity_panel, 1);

    QFrame* speed_panel = _make_panel_frame(
        "Speedtest Results",
        "Public speed test server selected automatically during each assessment.");
    auto* speed_layout = qobject_cast<QVBoxLayout*>(speed_panel->layout());
    auto* metrics_grid = new QGridLayout;
    metrics_grid->setHorizontalSpacing(12);
    metrics_grid->setVerticalSpacing(12);
    metric_ping = new MetricCard("Ping");
    metric_download = new MetricCard("Download");
    metric_upload = new MetricCard("Upload");
    metric_server = new MetricCard("Server");
    metrics_grid->addWidget(metric_ping, 0, 0);
    metrics_grid->addWidget(metric_download, 0, 1);
    metrics_grid->addWidget(metric_upload, 1, 0);
    metrics_grid->addWidget(metric_server, 1, 1);
    // Equal columns, whatever a card shows: a long server name must not narrow the Ping card.
    for (MetricCard* card : {metric_ping, metric_download, metric_upload, metric_server}) {
        card->setSizePolicy(QSizePolicy::Ignored, card->sizePolicy().verticalPolicy());
    }
    metrics_grid->setColumnStretch(0, 1);
    metrics_grid->setColumnStretch(1, 1);
    speed_layout->addLayout(metrics_grid);
    capacity_summary = new QLabel("Waiting to run.");
    capacity_summary->setObjectName("capacityTile");
    capacity_summary->setTextFormat(Qt::PlainText);  // may carry the speed test's error text
    capacity_summary->setWordWrap(true);
    capacity_summary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    capacity_summary->setFocusPolicy(Qt::TabFocus);
    speed_layout->addWidget(capacity_summary);
    // Below the capacity tile, in the panel's spare height.
    throughput_chart = new LiveThroughputChart;
    speed_layout->addWidget(throughput_chart, 1);
    speed_layout->addStretch();
    content_row->addWidget(speed_panel, 1);
    order_result_focus();
}

void MainWindow::order_result_focus() {
    QList<QWidget*> chain{server_combo, run_button, stop_button, save_report_button,
                          udp_row,      tcp_row,    dns_row,     connectivity_summary};
    for (QLabel* item : findings_panel->items()) {
        chain << item;
    }
    chain << metric_ping << metric_download << metric_upload << metric_server << capacity_summary
          << throughput_chart;
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

QFrame* MainWindow::_make_panel_frame(const QString& title, const QString& subtitle) {
    auto* frame = new QFrame;
    frame->setObjectName("panelFrame");
    frame->setAccessibleName(title);
    frame->setAccessibleDescription(subtitle);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(12, 14, 12, 12);
    layout->setSpacing(10);
    auto* title_label = new QLabel(title);
    title_label->setObjectName("panelTitle");
    layout->addWidget(title_label);
    layout->addWidget(_make_panel_subtitle(subtitle));
    return frame;
}

QLabel* MainWindow::_make_panel_subtitle(const QString& text) {
    auto* label = new QLabel(text);
    label->setObjectName("panelSubtitle");
    return label;
}

void MainWindow::_apply_styles() { setStyleSheet(WINDOW_STYLE_SHEET); }

void MainWindow::reset_results() {
    for (StatusRow* row : {udp_row, tcp_row, dns_row}) {
        row->set_state("pending", "--");
    }
    show_summary("PENDING");
    for (MetricCard* card : {metric_ping, metric_download, metric_upload, metric_server}) {
        card->set_value("--");
    }
    metric_ping->set_detail(QString());
    metric_server->set_detail(QString());
    show_capacity("Waiting to run.");
    for (StatusRow* row : {udp_row, tcp_row, dns_row}) {
        row->set_explanation({}, {});
    }
    capacity_summary->setToolTip({});
    capacity_summary->setAccessibleDescription(CAPACITY_DESCRIPTION);
    findings_panel->clear();
    throughput_chart->clear();
    network_failures.clear();
}

void MainWindow::set_running(bool running) {
    server_combo->setEnabled(!running);
    run_button->setEnabled(!running);
    stop_button->setEnabled(running);
    save_report_button->setEnabled(!running && last_view.has_value());
    status_label->setText(running ? "RUNNING ASSESSMENT..." : "ASSESSMENT COMPLETED");
}

void MainWindow::start_assessment() {
    reset_results();
    for (StatusRow* row : {udp_row, tcp_row, dns_row}) {
        row->set_state("running", "Checking...");
    }
    show_summary("RUNNING");
    show_capacity("Running public speed test...");
    last_view.reset();
    udp_pass.reset();
    tcp_pass.reset();
    dns_pass.reset();
    set_running(true);
    stop_button->setFocus(Qt::OtherFocusReason);
    run_controller->start(server_combo->currentText());
}

void MainWindow::stop_assessment() {
    if (!run_controller->running()) {
        return;
    }
    run_controller->stop();
    // Checks that finished keep their results; the others return to ready.
    const std::pair<StatusRow*, std::optional<bool>> rows[] = {
        {udp_row, udp_pass}, {tcp_row, tcp_pass}, {dns_row, dns_pass}};
    bool all_checked = true;
    bool all_passed = true;
    for (const auto& [row, pass] : rows) {
        if (!pass) {
            row->set_state("pending", "--");
        }
        all_checked = all_checked && pass.has_value();
        all_passed = all_passed && pass.value_or(false);
    }
    show_summary(all_checked ? from_utf8(site_assessment::verdict_text(all_passed))
                             : QStringLiteral("PENDING"));
    for (MetricCard* card : {metric_ping, metric_download, metric_upload, metric_server}) {
        card->set_value("--");
        card->set_detail(QString());
    }
    show_capacity("Waiting to run.");
    set_running(false);
    status_label->setText("ASSESSMENT STOPPED");
    run_button->setFocus(Qt::OtherFocusReason);
}

void MainWindow::apply_report(const site_assessment::AssessmentReport& report) {
    show_run(run_controller->view_of(report));
}

void MainWindow::show_run(const site_assessment::report::RunView& view) {
    show_check(udp_row, view.udp);
    show_check(tcp_row, view.tcp);
    show_check(dns_row, view.dns);
    show_summary(from_utf8(view.overall_verdict));

    if (view.speed) {
        const site_assessment::report::SpeedView& speed = *view.speed;
        show_speed_figures(speed);
        metric_download->set_value(from_utf8(speed.download));
        metric_upload->set_value(from_utf8(speed.upload));
        if (!speed.figures.download_samples.empty() || !speed.figures.upload_samples.empty()) {
            throughput_chart->show_samples(speed.figures.download_samples,
                                           speed.figures.upload_samples);
        }
    } else {
        drop_live_rates();
        metric_server->set_detail(QString());
    }
    show_capacity(from_utf8(view.capacity_text));
    show_findings(view.findings);
    last_view = view;
    set_running(false);
    // Focus on the result announces it: the first finding, or else the verdict.
    const QList<QLabel*>& items = findings_panel->items();
    QWidget* result = items.isEmpty() || items.front()->text() == NOTHING_TO_ACT_ON
                          ? static_cast<QWidget*>(connectivity_summary)
                          : items.front();
    result->setFocus(Qt::OtherFocusReason);
}

// Ping with its second line, server and network: from the chosen server, then from the report.
void MainWindow::show_speed_figures(const site_assessment::report::SpeedView& speed) {
    metric_ping->set_value(from_utf8(speed.ping));
    metric_ping->set_detail(from_utf8(speed.latency_detail));
    metric_server->set_value(from_utf8(speed.server));
    if (!speed.figures.network.empty()) {
        show_network_line(from_utf8(speed.figures.network));
    }
}

void MainWindow::show_findings(const std::vector<site_assessment::Finding>& all) {
    using namespace site_assessment;
    const std::pair<StatusRow*, Check> rows[] = {
        {udp_row, Check::tunnel_udp}, {tcp_row, Check::tunnel_tcp}, {dns_row, Check::dns}};
    for (const auto& [row, check] : rows) {
        const FindingsExplanation explanation = explain_findings(findings_of(all, check));
        row->set_explanation(explanation.tooltip_html, explanation.plain_text);
    }
    const FindingsExplanation speed = explain_findings(findings_of(all, Check::speed_test));
    capacity_summary->setToolTip(speed.tooltip_html);
    capacity_summary->setAccessibleDescription(speed.plain_text.isEmpty() ? CAPACITY_DESCRIPTION
                                                                          : speed.plain_text);
    findings_panel->show_findings(all);
    order_result_focus();
}

void MainWindow::save_report() {
    if (last_view) {
        save_report_with_dialog(this, *last_view);
    }
}

QString MainWindow::write_report(const QString& path) const {
    if (!last_view) {
        return "There is no completed run to save.";
    }
    return ::write_report(*last_view, path);
}

void MainWindow::show_failure(const QString& message) {
    drop_live_rates();
    set_running(false);
    run_button->setFocus(Qt::OtherFocusReason);
    // The message may quote a server; it is shown as it is, never as markup.
    QMessageBox box(QMessageBox::Critical, "Assessment failed", message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void MainWindow::show_progress(const site_assessment::ProgressEvent& event) {
    std::visit([this](const auto& each) { display(each); }, event);
}

void MainWindow::display(const site_assessment::UdpSuiteFinished& finished) {
    show_check(udp_row, site_assessment::report::suite_view(site_assessment::Check::tunnel_udp,
                                                            finished.ok, finished.results));
}

void MainWindow::display(const site_assessment::TcpSuiteFinished& finished) {
    show_check(tcp_row, site_assessment::report::suite_view(site_assessment::Check::tunnel_tcp,
                                                            finished.ok, finished.results));
}

void MainWindow::display(const site_assessment::DnsTestFinished& finished) {
    show_check(dns_row, site_assessment::report::dns_view(finished.result));
}

void MainWindow::show_check(StatusRow* row, const site_assessment::report::CheckView& check) {
    row->set_state(state_word(check.pass), from_utf8(check.detail));
    std::optional<bool>& shown = row == udp_row ? udp_pass : row == tcp_row ? tcp_pass : dns_pass;
    shown = check.pass;
}

void MainWindow::display(const site_assessment::SpeedtestRate& rate) {
    // Once the run has ended its figures are final; a stray rate must not replace them.
    if (!run_controller->running()) {
        return;
    }
    using site_assessment::SpeedtestPhase;
    MetricCard* card = rate.phase == SpeedtestPhase::download ? metric_download
                       : rate.phase == SpeedtestPhase::upload ? metric_upload
                                                              : nullptr;
    if (card != nullptr) {
        card->set_value(from_utf8(site_assessment::report::live_rate_text(rate.mbps)));
    }
}

void MainWindow::show_summary(const QString& text) {
    connectivity_summary->setText(text);
    connectivity_summary->setAccessibleName("Connectivity summary: " + text);
}

void MainWindow::show_capacity(const QString& text) {
    capacity_summary->setText(text);
    capacity_summary->setAccessibleName("Camera capacity: " + text);
}

void MainWindow::display(const site_assessment::SpeedtestNetworkStarted& started) {
    show_network_line(from_utf8(started.network));
}

void MainWindow::display(const site_assessment::SpeedtestNetworkFailed& failed) {
    network_failures << QStringLiteral("%1 failed: %2")
                            .arg(from_utf8(failed.network), from_utf8(failed.summary));
}

void MainWindow::display(const site_assessment::ServerChosen& chosen) {
    show_speed_figures(site_assessment::report::speed_view(chosen.so_far));
}

void MainWindow::display(const site_assessment::ThroughputSampled& sampled) {
    throughput_chart->add_sample(sampled.phase, sampled.sample);
}

// "Cloudflare · speedtest.net failed: could not resolve www.speedtest.net"
void MainWindow::show_network_line(const QString& network) {
    metric_server->set_detail(
        (QStringList{network} + network_failures).join(QStringLiteral(" \u00b7 ")));
}

// A live rate is no result: a run that ends without figures shows none.
void MainWindow::drop_live_rates() {
    metric_download->set_value("--");
    metric_upload->set_value("--");
}
