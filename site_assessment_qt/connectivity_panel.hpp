#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <array>
#include <optional>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/run_view.hpp"

class FindingsPanel;
class QFrame;
class QLabel;
class QWidget;
class StatusRow;

// What the "Connectivity and DNS" panel shows: what the run could not assess,
// if one cause stood in its way, the three check rows, the overall verdict and
// the run's findings. It fills the frame the window made, whose child it is,
// so the widget tree stays the window's own; the findings panel it makes, the
// window places below both panels.
class ConnectivityPanel : public QObject {
    Q_OBJECT

  public:
    explicit ConnectivityPanel(QFrame* frame);

    // Every row pending, the verdict "PENDING", no findings.
    void reset();
    void show_running();
    // One check as it ends, during the run or in its report.
    void show_check(site_assessment::Check check, const site_assessment::report::CheckView& view);
    void show_run(const site_assessment::report::RunView& view);
    // Checks that finished keep their results; the others return to ready.
    void show_stopped();

    // The widget whose focus announces the run's result.
    QWidget* result_widget() const;
    // The panel's widgets in reading order, the findings among them.
    QList<QWidget*> focus_chain() const;

    StatusRow* udp_row() const { return rows[0].widget; }
    StatusRow* tcp_row() const { return rows[1].widget; }
    StatusRow* dns_row() const { return rows[2].widget; }
    QLabel* summary() const { return summary_tile; }
    QLabel* cause() const { return cause_line; }
    FindingsPanel* findings() const { return findings_panel; }

  private:
    struct Row {
        StatusRow* widget;
        site_assessment::Check check;
        // What the check showed when it ended; empty until then.
        std::optional<bool> pass;
    };

    // Hidden when the headline is empty.
    void show_cause(const QString& headline);
    // The tile keeps a screen reader's text and its colours in step with what
    // it shows; state is the row_state word for it.
    void show_summary(const QString& text, const QString& state);

    std::array<Row, 3> rows;
    QLabel* summary_tile = nullptr;
    QLabel* cause_line = nullptr;
    FindingsPanel* findings_panel = nullptr;
    bool findings_shown = false;
};
