#pragma once

#include <QFrame>
#include <QString>

class QLabel;

// The state words a row takes, written down once; status_row.cpp gives each
// its pill text and colours.
namespace row_state {
inline constexpr const char* PASS = "pass";
inline constexpr const char* FAIL = "fail";
inline constexpr const char* RUNNING = "running";
inline constexpr const char* PENDING = "pending";
}  // namespace row_state

// One connectivity check: title and detail at the left, a status pill at the right
// whose text and colours follow a state word of row_state.
class StatusRow : public QFrame {
    Q_OBJECT

  public:
    explicit StatusRow(const QString& label_text);

    // Unknown state words show upper-cased in the colours of row_state::PENDING.
    void set_state(const QString& state, const QString& detail_text);

    // Why the check came out as it did and what to do, as the row's tooltip
    // (rich text) and accessible description (plain); empty takes them away.
    void set_explanation(const QString& tooltip_html, const QString& plain_text);

    QLabel* label = nullptr;
    QLabel* detail = nullptr;
    QLabel* status = nullptr;

  private:
    void describe_for_screen_readers();

    QString explanation;
};
