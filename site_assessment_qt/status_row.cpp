/*
 * Builds a check's row and keeps its visible and spoken texts in step. The constructor lays out
 * the labels; set_state and set_explanation change the row afterwards. All three end by rebuilding
 * the accessible texts from what the labels hold at that moment, so the labels themselves are the
 * row's state and only the explanation is stored beside them.
 */
#include "status_row.hpp"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <array>

namespace {

struct PillState {
    const char* word;
    const char* label;
    const char* background;
    const char* foreground;
};

// PENDING must stay the last entry: pending_state() takes the fallback colours from the back of
// the table.
constexpr std::array<PillState, 4> PILL_STATES{{
    {row_state::PASS, "PASS", "#E7F5D9", "#346100"},
    {row_state::FAIL, "FAIL", "#FDE8E7", "#A72424"},
    {row_state::RUNNING, "RUNNING", "#FFF1D6", "#9C6500"},
    {row_state::PENDING, "PENDING", "#EEF3F8", "#506070"},
}};

const PillState& pending_state() { return PILL_STATES.back(); }

// The match is exact and case-sensitive; nullptr tells set_state that the word is unknown.
const PillState* find_pill_state(const QString& state) {
    for (const auto& entry : PILL_STATES) {
        if (state == QLatin1String(entry.word)) {
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

StatusRow::StatusRow(const QString& label_text) {
    setObjectName("statusRow");
    auto* row_layout = new QHBoxLayout(this);
    row_layout->setContentsMargins(12, 10, 12, 10);

    auto* left_column = new QVBoxLayout;

    label = new QLabel(label_text);
    label->setObjectName("statusRowTitle");
    QFont title_font;
    title_font.setBold(true);
    label->setFont(title_font);

    detail = new QLabel("--");
    detail->setObjectName("statusRowDetail");
    // Markup characters in a detail appear as typed instead of being read as rich text.
    detail->setTextFormat(Qt::PlainText);

    left_column->addWidget(label);
    left_column->addWidget(detail);
    left_column->addStretch();

    status = new QLabel("PENDING");
    status->setObjectName("statusPill");
    status->setTextFormat(Qt::PlainText);
    status->setAlignment(Qt::AlignCenter);
    status->setMinimumWidth(90);

    // The column and its labels have no parent until here; joining the row's layout makes the
    // labels children of this row, which then deletes them.
    row_layout->addLayout(left_column);
    row_layout->addStretch();
    row_layout->addWidget(status);

    // The column's stretch would otherwise make the row grow with its panel; the
    // panel's spare height belongs below its last item.
    setSizePolicy(sizePolicy().horizontalPolicy(), QSizePolicy::Maximum);
    // The row takes focus by Tab but not by a mouse click.
    setFocusPolicy(Qt::TabFocus);

    describe_for_screen_readers();
}

void StatusRow::set_state(const QString& state, const QString& detail_text) {
    const PillState* known = find_pill_state(state);
    const PillState& colours = known != nullptr ? *known : pending_state();

    // An unknown word such as "skipped" reads "SKIPPED" on the pending colours.
    status->setText(known != nullptr ? QString::fromLatin1(known->label) : state.toUpper());
    status->setStyleSheet(
        QStringLiteral("background: %1; color: %2; padding: 6px 12px; border-radius: 10px;")
            .arg(QLatin1String(colours.background), QLatin1String(colours.foreground)));
    detail->setText(detail_text);

    // Must follow the label changes, since it reads their texts back.
    describe_for_screen_readers();
}

void StatusRow::set_explanation(const QString& tooltip_html, const QString& plain_text) {
    setToolTip(tooltip_html);
    explanation = plain_text;
    describe_for_screen_readers();
}

// A screen reader announces the row as "Tunnel UDP: PASS, 12.3 ms avg" and
// describes it with the explanation, where there is one.
void StatusRow::describe_for_screen_readers() {
    const QString title = label->text();
    const QString verdict = QStringLiteral("%1: %2").arg(title, status->text());
    // An empty detail drops the comma too, leaving "DNS: PASS".
    setAccessibleName(
        detail->text().isEmpty() ? verdict : QStringLiteral("%1, %2").arg(verdict, detail->text()));
    setAccessibleDescription(
        explanation.isEmpty() ? QStringLiteral("Result of the %1 check").arg(title) : explanation);
    status->setAccessibleName(verdict);
    status->setAccessibleDescription(QStringLiteral("Status of the %1 check").arg(title));
}
