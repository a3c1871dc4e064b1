#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// One speed-test figure: a small caption above a larger value.
class MetricCard : public QFrame {
    Q_OBJECT

public:
    explicit MetricCard(const QString& title);

    void set_value(const QString& value);

    QLabel* value_label = nullptr;

private:
    void describe_for_screen_readers();

    QLabel* caption = nullptr;
};
