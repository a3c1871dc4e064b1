#include "findings_panel.hpp"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <string_view>

#include "reading_results_dialog.hpp"
#include "utf8_text.hpp"

const QString NOTHING_TO_ACT_ON = QStringLiteral("Nothing to act on: every check passed.");

namespace {

constexpr int MINIMUM_LIST_HEIGHT = 32;

}  // namespace

FindingsPanel::FindingsPanel() {
    setObjectName("findingsPanel");
    setAttribute(Qt::WA_StyledBackground);  // a box of its own, like the panels above it
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 8);
    layout->setSpacing(4);

    auto* heading = new QHBoxLayout;
    auto* title = new QLabel(QStringLiteral("Findings"));
    title->setObjectName("findingsTitle");
    heading->addWidget(title);
    heading->addStretch();
    // A button, not a link in a label: keyboard and screen-reader users reach it like the rest.
    explanation_button = new QPushButton(QStringLiteral("What does this mean?"));
    explanation_button->setObjectName("findingsExplanationButton");
    explanation_button->setFlat(true);
    explanation_button->setCursor(Qt::PointingHandCursor);
    connect(explanation_button, &QPushButton::clicked, this, [this] {
        QDialog* dialog = reading_results_dialog(reading_results_path(), this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->show();
    });
    heading->addWidget(explanation_button);
    layout->addLayout(heading);

    list = new QWidget;
    list->setObjectName("findingsList");
    list_layout = new QVBoxLayout(list);
    list_layout->setContentsMargins(0, 0, 0, 0);
    list_layout->setSpacing(4);
    list_layout->addStretch();

    auto* scroll = new QScrollArea;
    scroll->setObjectName("findingsScroll");
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus);  // the items take focus, and scroll to show it
    // Where the panels above need the height, a line of the list still shows; the
    // scroll area's own minimum would make the window taller than it opened.
    scroll->setMinimumHeight(MINIMUM_LIST_HEIGHT);
    scroll->setWidget(list);
    layout->addWidget(scroll, 1);

    setAccessibleName(QStringLiteral("Findings"));
    setVisible(false);
}

void FindingsPanel::show_findings(const std::vector<site_assessment::Finding>& findings) {
    clear();
    for (const auto& finding : findings) {
        const QString severity =
            from_utf8(site_assessment::severity_word(finding.severity)).toUpper();
        const QString check = from_utf8(site_assessment::check_title(finding.check));
        const QString text = from_utf8(finding.text);
        // A finding that points to the cause above has no next step of its own.
        const QString next_step = finding.next_step.empty() ? QString()
                                                            : QStringLiteral("Next step: ") +
                                                                  from_utf8(finding.next_step);
        const QString shown = QStringLiteral("%1 \u00b7 %2: %3").arg(severity, check, text);
        QLabel* item =
            add_item(next_step.isEmpty() ? shown : shown + QLatin1Char('\n') + next_step);
        item->setProperty("severity", severity.toLower());
        item->setAccessibleName(QStringLiteral("%1, %2: %3").arg(severity, check, text));
        item->setAccessibleDescription(next_step);
    }
    if (findings.empty()) {
        add_item(NOTHING_TO_ACT_ON)->setAccessibleName(NOTHING_TO_ACT_ON);
    }
    setVisible(true);
    updateGeometry();
}

void FindingsPanel::clear() {
    // Deleting a label also takes it out of list_layout, so only the stretch remains. The labels
    // go at once: pointers taken earlier from items() must not be used after this.
    for (QLabel* item : shown_items) {
        delete item;
    }
    shown_items.clear();
    setVisible(false);
}

// Every item at the width the panel has; the layout gives the panel less when
// the window has less, and the list then scrolls.
QSize FindingsPanel::sizeHint() const {
    const QMargins margins = contentsMargins() + layout()->contentsMargins();
    const int list_width = width() - margins.left() - margins.right();
    const int heading = layout()->itemAt(0)->sizeHint().height();
    const int height = margins.top() + heading + layout()->spacing() +
                       list->heightForWidth(list_width) + margins.bottom();
    return {QWidget::sizeHint().width(), height};
}

void FindingsPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (event->size().width() != event->oldSize().width()) {
        updateGeometry();  // the items wrap anew, so the height they ask for changes
    }
}

QLabel* FindingsPanel::add_item(const QString& text) {
    auto* item = new QLabel(text);
    item->setObjectName("findingItem");
    item->setTextFormat(Qt::PlainText);  // the texts quote servers and addresses
    item->setWordWrap(true);
    item->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    item->setFocusPolicy(Qt::StrongFocus);
    item->setProperty("severity", QStringLiteral("none"));
    // count() includes the stretch: with two labels it is 3, so the new label goes in at index 2,
    // after both and before the stretch.
    list_layout->insertWidget(list_layout->count() - 1, item);
    shown_items.append(item);
    return item;
}
