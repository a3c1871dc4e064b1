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
    // A small second line under the value, hidden while empty; made the first
    // time a card has one.
    void set_detail(const QString& detail);

    QLabel* value_label = nullptr;
    QLabel* detail_label = nullptr;

  private:
    void describe_for_screen_readers();

    QLabel* caption = nullptr;
};
