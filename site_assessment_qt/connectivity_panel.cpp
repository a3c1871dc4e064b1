/*
 * Fills a frame with the cause line, the three check rows and the verdict tile, and turns a run's
 * progress and its final view into their texts and states. A run passes through reset,
 * show_running and show_check for the checks as they end, and then show_run or show_stopped. Each
 * row's pass is the state these steps share: it is empty until the check has ended, and
 * show_stopped goes by it to tell finished checks from unfinished ones.
 */
#include "connectivity_panel.hpp"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

#include "findings_explanation.hpp"
#include "findings_panel.hpp"
#include "site_assessment_report/presentation.hpp"
#include "status_row.hpp"
#include "style_state.hpp"
#include "utf8_text.hpp"

namespace {

using site_assessment::Check;

QString state_word(bool pass) { return pass ? row_state::PASS : row_state::FAIL; }

}  // namespace

// The order of the rows is fixed: udp_row, tcp_row and dns_row reach them by index, and the layout
// and the focus chain follow the same order.
ConnectivityPanel::ConnectivityPanel(QFrame* frame)
    : QObject(frame),
      rows{Row{new StatusRow("Tunnel UDP"), Check::udp_suite, {}},
           Row{new StatusRow("Tunnel TCP"), Check::tcp_suite, {}},
           Row{new StatusRow("DNS"), Check::dns_test, {}}} {
    summary_tile = new QLabel("PENDING");
    summary_tile->setObjectName("summaryTile");
    summary_tile->setTextFormat(Qt::PlainText);
    QFont summary_font;
    summary_font.setPointSize(18);
    summary_font.setBold(true);
    summary_tile->setFont(summary_font);
    summary_tile->setAccessibleDescription("PASS when Tunnel UDP, Tunnel TCP and DNS all pass");
    // A label takes no focus by default. With it, the keyboard reaches the tile, and the tile can
    // be the widget that result_widget hands out to be focused.
    summary_tile->setFocusPolicy(Qt::TabFocus);

    // Above the rows, shown only when one cause stood in the way of the run.
    cause_line = new QLabel;
    cause_line->setObjectName("causeLine");
    cause_line->setTextFormat(Qt::PlainText);
    cause_line->setWordWrap(true);
    cause_line->setFocusPolicy(Qt::TabFocus);
    cause_line->setVisible(false);

    // The frame must come with a QVBoxLayout, as the cast gives null for any other layout. Adding
    // a widget to it makes the frame the widget's parent and so its owner.
    auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
    layout->addWidget(cause_line);
    for (const Row& row : rows) {
        layout->addWidget(row.widget);
    }
    layout->addWidget(summary_tile);
    layout->addStretch();
    // The window places it, below both panels, where the findings have its whole width.
    findings_panel = new FindingsPanel;
}

// Emptying pass matters as much as the looks: a value left from the run before would make
// show_stopped count that check as finished.
void ConnectivityPanel::reset() {
    for (Row& row : rows) {
        row.widget->set_state(row_state::PENDING, "--");
        row.widget->set_explanation({}, {});
        row.pass.reset();
    }
    show_summary("PENDING", row_state::PENDING);
    show_cause({});
    findings_panel->clear();
    findings_shown = false;
}

void ConnectivityPanel::show_running() {
    for (const Row& row : rows) {
        row.widget->set_state(row_state::RUNNING, "Checking...");
    }
    show_summary("RUNNING", row_state::RUNNING);
}

// A check without a row changes nothing. The tile is left alone, so it keeps saying RUNNING until
// show_run or show_stopped.
void ConnectivityPanel::show_check(Check check, const site_assessment::report::CheckView& view) {
    for (Row& row : rows) {
        if (row.check == check) {
            row.widget->set_state(state_word(view.pass), from_utf8(view.detail));
            row.pass = view.pass;
        }
    }
}

void ConnectivityPanel::show_run(const site_assessment::report::RunView& view) {
    show_check(Check::udp_suite, view.udp);
    show_check(Check::tcp_suite, view.tcp);
    show_check(Check::dns_test, view.dns);
    show_summary(from_utf8(view.overall_verdict), state_word(view.overall_pass));
    show_cause(from_utf8(view.cause_headline));
    // Each row explains its findings; the panel lists them all.
    for (const Row& row : rows) {
        const FindingsExplanation explanation =
            explain_findings(site_assessment::findings_of(view.findings, row.check));
        row.widget->set_explanation(explanation.tooltip_html, explanation.plain_text);
    }
    findings_panel->show_findings(view.findings);
    // False for a run without findings, although the findings panel then holds its one calm line;
    // result_widget falls through to the verdict in that case.
    findings_shown = !view.findings.empty();
}

// With UDP passed, TCP failed and DNS unfinished, DNS returns to "--" and the tile to PENDING. Had
// DNS ended too, the tile would show the failing verdict, because TCP makes all_passed false.
void ConnectivityPanel::show_stopped() {
    bool all_checked = true;
    bool all_passed = true;
    for (const Row& row : rows) {
        if (!row.pass) {
            row.widget->set_state(row_state::PENDING, "--");
        }
        all_checked = all_checked && row.pass.has_value();
        all_passed = all_passed && row.pass.value_or(false);
    }
    if (all_checked) {
        show_summary(from_utf8(site_assessment::verdict_text(all_passed)), state_word(all_passed));
    } else {
        show_summary("PENDING", row_state::PENDING);
    }
}

// isHidden asks whether the line itself was hidden; isVisible would also be false while the window
// is not on screen.
QWidget* ConnectivityPanel::result_widget() const {
    // What the run could not assess, or the first finding, or else the verdict.
    if (!cause_line->isHidden()) {
        return cause_line;
    }
    if (findings_shown && !findings_panel->items().isEmpty()) {
        return findings_panel->items().front();
    }
    return summary_tile;
}

// The chain holds good until the findings are next cleared or shown, since that deletes their
// labels, and the cause line comes and goes as well. Ask for it again after that.
QList<QWidget*> ConnectivityPanel::focus_chain() const {
    QList<QWidget*> chain;
    if (!cause_line->isHidden()) {
        chain << cause_line;
    }
    for (const Row& row : rows) {
        chain << row.widget;
    }
    chain << summary_tile;
    for (QLabel* item : findings_panel->items()) {
        chain << item;
    }
    return chain;
}

void ConnectivityPanel::show_cause(const QString& headline) {
    cause_line->setText(headline);
    cause_line->setAccessibleName(headline);
    cause_line->setVisible(!headline.isEmpty());
}

void ConnectivityPanel::show_summary(const QString& text, const QString& state) {
    summary_tile->setText(text);
    set_style_state(summary_tile, "state", state);
    summary_tile->setAccessibleName("Connectivity summary: " + text);
}
