#include "metric_card.hpp"

#include <QFont>
#include <QLabel>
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
    describe_for_screen_readers();
}

void MetricCard::set_value(const QString& value) {
    value_label->setText(value);
    describe_for_screen_readers();
}

void MetricCard::set_detail(const QString& detail) {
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
        name += QStringLiteral(", ") + detail_label->text();
    }
    setAccessibleName(name);
}
