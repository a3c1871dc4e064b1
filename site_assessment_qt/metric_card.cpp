#include "metric_card.hpp"

#include <QFont>
#include <QLabel>
#include <QRegularExpression>
#include <QVBoxLayout>

MetricCard::MetricCard(const QString& title) {
    setObjectName("metricCard");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(6);

    caption = new QLabel(title);
    caption->setObjectName("metricTitle");

    value_label = new QLabel("--");
    value_label->setObjectName("metricValue");
    value_label->setTextFormat(Qt::PlainText);  // the server's name comes from a public directory
    value_label->setWordWrap(true);
    QFont value_font;
    value_font.setPointSize(14);
    value_font.setBold(true);
    value_label->setFont(value_font);

    layout->addWidget(caption);
    layout->addWidget(value_label);

    setAccessibleDescription(QStringLiteral("Speed test result"));
    setFocusPolicy(Qt::TabFocus);
    describe_for_screen_readers();
}

void MetricCard::set_value(const QString& value) {
    value_label->setText(value);
    describe_for_screen_readers();
}

namespace {

// A line may break between its parts (" · ") and inside words, but never
// between a figure and what belongs to it: "jitter 2 ms", "45 / 180 ms".
QString figures_kept_together(QString text) {
    static const QRegularExpression space_at_figure(QStringLiteral("(?<=[\\d/]) | (?=[\\d/])"));
    text.replace(space_at_figure, QStringLiteral("\u00a0"));
    return text.replace(QStringLiteral(" \u00b7 "), QStringLiteral("\u00a0\u00b7 "));
}

}  // namespace

void MetricCard::set_detail(const QString& given) {
    const QString detail = figures_kept_together(given);
    if (detail_label == nullptr) {
        if (detail.isEmpty()) {
            return;
        }
        detail_label = new QLabel;
        detail_label->setObjectName("metricDetail");
        detail_label->setTextFormat(Qt::PlainText);
        detail_label->setWordWrap(true);
        layout()->addWidget(detail_label);
    }
    detail_label->setText(detail);
    detail_label->setVisible(!detail.isEmpty());
    describe_for_screen_readers();
}

// Announced as "Download: 94.2 Mbps", or "Ping: 18 ms, jitter 2 ms · ..." with a second line.
void MetricCard::describe_for_screen_readers() {
    QString name = QStringLiteral("%1: %2").arg(caption->text(), value_label->text());
    if (detail_label != nullptr && !detail_label->text().isEmpty()) {
        name += QStringLiteral(", ") + QString(detail_label->text()).replace(QChar(0xA0), u' ');
    }
    setAccessibleName(name);
}
