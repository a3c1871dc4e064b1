#pragma once

#include <QList>
#include <QWidget>
#include <vector>

#include "site_assessment_report/findings.hpp"

class QLabel;
class QPushButton;
class QVBoxLayout;

// The findings of the last run, across the window below both panels, in the
// words of the CLI and the report: severity as a word and the check, what was
// seen, "Next step: …". Each finding is one plain-text item that takes
// keyboard focus, can be selected and is read as one; a run without findings
// says so in one line. It asks for the height of all its items at its width,
// and scrolls when the window has less. A button beside the title, "What does
// this mean?", opens the page that explains every finding and figure.
class FindingsPanel : public QWidget {
    Q_OBJECT

  public:
    FindingsPanel();

    void show_findings(const std::vector<site_assessment::Finding>& findings);
    // Shows nothing until the next show_findings.
    void clear();

    // The items in reading order: one per finding, or the one calm line.
    const QList<QLabel*>& items() const { return shown_items; }
    QPushButton* explanation() const { return explanation_button; }

    QSize sizeHint() const override;

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QLabel* add_item(const QString& text);

    QWidget* list = nullptr;
    QVBoxLayout* list_layout = nullptr;
    QPushButton* explanation_button = nullptr;
    QList<QLabel*> shown_items;
};

// "Nothing to act on: every check passed."
extern const QString NOTHING_TO_ACT_ON;
