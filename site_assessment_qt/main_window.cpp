/*
 * Builds the main window and ties its controls to the assessment runs. The run button clears the
 * panels and starts a run through run_controller; progress events go by their type to a display
 * overload, which updates one of the panels. A run ends in apply_report, show_failure or
 * stop_assessment, and each of them calls set_running to bring the controls back. last_view links
 * a completed run to saving: it is emptied when a run starts and filled when a report arrives.
 */
#include "main_window.hpp"

#include <QComboBox>
#include <QFile>
#include <QFont>
#include <QFrame>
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

#include "connectivity_panel.hpp"
#include "findings_panel.hpp"
#include "report_saving.hpp"
#include "resource_path.hpp"
#include "run_controller.hpp"
#include "site_assessment_core/assessment.hpp"
#include "speed_panel.hpp"
#include "utf8_text.hpp"
#include "window_accessibility.hpp"
#include "window_style_sheet.hpp"

namespace {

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
    // A picture gives a screen reader nothing to read, so the name is set whether the label shows
    // the image or the text.
    wordmark->setAccessibleName("ORVANTIS");
    return wordmark;
}

QFrame* make_header() {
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
    return header;
}

// The button starts disabled, since a new window has no run to stop and no report to save;
// set_running decides from then on.
QPushButton* make_action_button(const QString& text, const QString& description) {
    auto* button = new QPushButton(text);
    button->setEnabled(false);
    button->setAccessibleDescription(description);
    return button;
}

}  // namespace

MainWindow::MainWindow(site_assessment::AssessmentRunner runner) {
    install_window_accessibility();
    setWindowTitle(APP_TITLE);
    resize(1160, 820);
    const QString icon_path = resource_path("app_logo.png");
    if (QFile::exists(icon_path)) {
        setWindowIcon(QIcon(icon_path));
    }
    thread_pool = QThreadPool::globalInstance();
    // The panels have to exist before reset_results, which writes to them. The controller can be
    // made after the buttons whose handlers use it, because those handlers wait for user input,
    // which is handled after the constructor has returned.
    _build_ui();
    reset_results();
    _apply_styles();

    run_controller = new RunController(std::move(runner), thread_pool);
    // As a child of the window, the controller is deleted along with it.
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
    root_layout->addWidget(make_header());

    auto* content = new QWidget;
    auto* content_layout = new QVBoxLayout(content);
    content_layout->setContentsMargins(18, 12, 18, 8);
    content_layout->setSpacing(4);
    // The stretch gives this part all the height that the header does not need.
    root_layout->addWidget(content, 1);

    auto* subtitle = new QLabel(
        "Run local tunnel reachability, DNS, and public speed testing from this device.");
    subtitle->setObjectName("subtitle");
    content_layout->addWidget(subtitle);
    content_layout->addWidget(build_controls());

    auto* separator = new QFrame;
    separator->setObjectName("contentSeparator");
    separator->setFixedHeight(1);
    content_layout->addWidget(separator);

    auto* content_row = new QHBoxLayout;
    content_row->setSpacing(14);
    content_layout->addLayout(content_row, 1);
    // The frame arrives with its layout, title and subtitle in place. ConnectivityPanel adds its
    // widgets below them and makes itself the frame's child, so the frame owns it.
    QFrame* connectivity_frame =
        _make_panel_frame("Connectivity and DNS", "Simplified tunnel reachability and DNS status.");
    connectivity_panel = new ConnectivityPanel(connectivity_frame);
    content_row->addWidget(connectivity_frame, 1);
    QFrame* speed_frame = _make_panel_frame(
        "Speedtest Results",
        "Public speed test server selected automatically during each assessment.");
    speed_panel = new SpeedPanel(speed_frame);
    content_row->addWidget(speed_frame, 1);
    // A run's findings take the window's width below both panels, and the height
    // they need: the panels give up their spare height first.
    content_layout->addWidget(connectivity_panel->findings());
    // Has to wait until both panels and the findings are in the window, because setTabOrder links
    // only widgets of the same window.
    order_result_focus();
}

// The selector column, the run button and the status line packed at the left;
// the stop and save buttons at the box's right end, so the controls before them keep their places.
QFrame* MainWindow::build_controls() {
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
    // The entry's text is the key itself, and start_assessment passes that text to the run.
    // Changing what the list shows would therefore change what the run is given.
    for (const auto& [key, host] : site_assessment::SERVER_OPTIONS) {
        server_combo->addItem(from_utf8(key));
    }
    server_combo->setMinimumWidth(110);
    selector_column->addWidget(field_label);
    selector_column->addWidget(server_combo);
    controls_layout->addLayout(selector_column);

    run_button = new QPushButton("Run assessment");
    connect(run_button, &QPushButton::clicked, this, &MainWindow::start_assessment);
    // Aligned to the bottom, the button stands level with the selector and not with the label
    // above it.
    controls_layout->addWidget(run_button, 0, Qt::AlignBottom);

    status_label = new QLabel("READY");
    status_label->setObjectName("statusText");
    QFont status_font;
    status_font.setBold(true);
    status_label->setFont(status_font);
    controls_layout->addWidget(status_label, 0, Qt::AlignBottom);
    controls_layout->addStretch();

    stop_button = make_action_button("Stop", "Stop the assessment in progress (Esc)");
    connect(stop_button, &QPushButton::clicked, this, &MainWindow::stop_assessment);
    controls_layout->addWidget(stop_button, 0, Qt::AlignBottom);
    // The shortcut does not depend on the Stop button being enabled, so it also fires between
    // runs; stop_assessment checks for a run itself for that reason.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &MainWindow::stop_assessment);
    save_report_button =
        make_action_button(QStringLiteral("Save report\u2026"),
                           "Save the last completed run as a PDF, HTML or JSON report");
    connect(save_report_button, &QPushButton::clicked, this, &MainWindow::save_report);
    controls_layout->addWidget(save_report_button, 0, Qt::AlignBottom);
    return controls;
}

// setTabOrder places the second widget right after the first, so the chain is linked pair by pair
// from its start: A, B, C takes the calls (A, B) and (B, C). Disabled buttons keep their place and
// are passed over while they are disabled.
void MainWindow::order_result_focus() {
    const QList<QWidget*> chain =
        QList<QWidget*>{server_combo, run_button, stop_button, save_report_button} +
        connectivity_panel->focus_chain() + speed_panel->focus_chain();
    for (qsizetype i = 1; i < chain.size(); ++i) {
        QWidget::setTabOrder(chain[i - 1], chain[i]);
    }
}

// The layout must stay a QVBoxLayout with the title and subtitle already in it: ConnectivityPanel
// casts it to that type and appends its own widgets below.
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
    connectivity_panel->reset();
    speed_panel->reset();
}

// Reads last_view to decide on the save button, so callers must fill or empty last_view first. It
// also writes the status line each time; a caller that wants other words sets them afterwards, as
// stop_assessment does.
void MainWindow::set_running(bool running) {
    server_combo->setEnabled(!running);
    run_button->setEnabled(!running);
    stop_button->setEnabled(running);
    save_report_button->setEnabled(!running && last_view.has_value());
    status_label->setText(running ? "RUNNING ASSESSMENT..." : "ASSESSMENT COMPLETED");
}

void MainWindow::start_assessment() {
    reset_results();
    connectivity_panel->show_running();
    speed_panel->show_running();
    // Emptied before set_running, and for good if the run is stopped or fails: the earlier run can
    // no longer be saved once its results have left the panels.
    last_view.reset();
    set_running(true);
    // set_running has just disabled the run button, which a click or key press had focused. Stop
    // can take the focus only now that it is enabled, and it is the one action left during a run.
    stop_button->setFocus(Qt::OtherFocusReason);
    // The run starts last, when the panels have been cleared, so the reset cannot wipe anything it
    // reports.
    run_controller->start(server_combo->currentText());
}

// Stops the run in progress; does nothing between runs.
void MainWindow::stop_assessment() {
    if (!run_controller->running()) {
        return;
    }
    run_controller->stop();
    connectivity_panel->show_stopped();
    speed_panel->show_stopped();
    set_running(false);
    status_label->setText("ASSESSMENT STOPPED");
    // Stop has just been disabled, so the focus moves to the button that starts the next run.
    run_button->setFocus(Qt::OtherFocusReason);
}

// The view is made once and kept, so the panels and a later save draw on the same data. It must be
// stored before set_running, or the save button would stay disabled after a completed run.
void MainWindow::apply_report(const site_assessment::AssessmentReport& report) {
    last_view = run_controller->view_of(report);
    connectivity_panel->show_run(*last_view);
    speed_panel->show_run(*last_view);
    // show_run has deleted the old finding items and made new ones, and the cause line may have
    // appeared. New widgets join the end of the tab order, so the whole chain is linked again.
    order_result_focus();
    set_running(false);
    // Focus on the result announces it.
    connectivity_panel->result_widget()->setFocus(Qt::OtherFocusReason);
}

void MainWindow::save_report() {
    if (last_view) {
        save_report_with_dialog(this, *last_view);
    }
}

// The returned text tells the caller why there is nothing to save, or is whatever the free
// function reports about the writing.
QString MainWindow::write_report(const QString& path) const {
    if (!last_view) {
        return "There is no completed run to save.";
    }
    // The leading :: picks the free function; without it the name would find this method, which
    // does not take these arguments.
    return ::write_report(*last_view, path);
}

void MainWindow::show_failure(const QString& message) {
    speed_panel->drop_live_rates();
    // last_view has been empty since the run started, so Save report stays disabled after a
    // failure.
    set_running(false);
    run_button->setFocus(Qt::OtherFocusReason);
    // The message may quote a server; it is shown as it is, never as markup.
    QMessageBox box(QMessageBox::Critical, "Assessment failed", message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    // exec runs an event loop of its own until the box is closed, so the controls are put in order
    // before it and not after.
    box.exec();
}

// visit calls the lambda with the type the event holds, and overload resolution does the rest: a
// DnsTestFinished, for instance, reaches the overload that fills the DNS row.
void MainWindow::show_progress(const site_assessment::ProgressEvent& event) {
    std::visit([this](const auto& each) { display(each); }, event);
}

// Fills the row while the other checks may still be running; apply_report writes it again from the
// full report.
void MainWindow::display(const site_assessment::UdpSuiteFinished& finished) {
    using site_assessment::Check;
    connectivity_panel->show_check(
        Check::udp_suite,
        site_assessment::report::suite_view(Check::udp_suite, finished.ok, finished.results));
}

void MainWindow::display(const site_assessment::TcpSuiteFinished& finished) {
    using site_assessment::Check;
    connectivity_panel->show_check(
        Check::tcp_suite,
        site_assessment::report::suite_view(Check::tcp_suite, finished.ok, finished.results));
}

void MainWindow::display(const site_assessment::DnsTestFinished& finished) {
    connectivity_panel->show_check(site_assessment::Check::dns_test,
                                   site_assessment::report::dns_view(finished.result));
}

void MainWindow::display(const site_assessment::SpeedtestRate& rate) {
    // Once the run has ended its figures are final; a stray rate must not replace them.
    if (run_controller->running()) {
        speed_panel->show_rate(rate);
    }
}

void MainWindow::display(const site_assessment::SpeedtestNetworkStarted& started) {
    speed_panel->show_network(started);
}

void MainWindow::display(const site_assessment::SpeedtestNetworkFailed& failed) {
    speed_panel->note_failure(failed);
}

// Shows the results as they stand at this point of the run; the report's view replaces them when
// the run completes.
void MainWindow::display(const site_assessment::ServerChosen& chosen) {
    speed_panel->show_speed(site_assessment::report::speed_view(chosen.so_far));
}

void MainWindow::display(const site_assessment::ThroughputSampled& sampled) {
    speed_panel->add_sample(sampled);
}
