#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_report/run_view.hpp"

class LiveThroughputChart;
class MetricCard;
class QFrame;
class QLabel;
class QWidget;

// What the "Speedtest Results" panel shows: four metric cards, the
// camera-capacity tile and the live throughput chart below it. It fills the
// frame the window made, whose child it is, so the widget tree stays the window's own.
class SpeedPanel : public QObject {
    Q_OBJECT

  public:
    explicit SpeedPanel(QFrame* frame);

    // Every card "--", the capacity tile "Waiting to run.", an empty chart.
    void reset();
    void show_running();
    // The Download and Upload cards show the live rate of their phase until
    // the report's figures replace it.
    void show_rate(const site_assessment::SpeedtestRate& rate);
    // Ping with its second line, server and network: from the chosen server, then from the report.
    void show_speed(const site_assessment::report::SpeedView& speed);
    // The Server card's second line names the network measuring, and why the
    // ones before it failed.
    void show_network(const site_assessment::SpeedtestNetworkStarted& started);
    void note_failure(const site_assessment::SpeedtestNetworkFailed& failed);
    void add_sample(const site_assessment::ThroughputSampled& sampled);
    void show_run(const site_assessment::report::RunView& view);
    // A stopped run's figures are no result: the cards show "--".
    void show_stopped();
    // A live rate is no result: a run that ends without figures shows none.
    void drop_live_rates();

    // The panel's widgets in reading order.
    QList<QWidget*> focus_chain() const;

    MetricCard* ping() const { return metric_ping; }
    MetricCard* download() const { return metric_download; }
    MetricCard* upload() const { return metric_upload; }
    MetricCard* server() const { return metric_server; }
    QLabel* capacity() const { return capacity_tile; }
    LiveThroughputChart* chart() const { return throughput_chart; }

  private:
    QList<MetricCard*> cards() const;
    // The tile keeps a screen reader's text and its colours in step with what it
    // shows; state is "waiting", "running", "measured" or "unavailable".
    void show_capacity(const QString& text, const QString& state);
    void show_network_line(const QString& network);

    MetricCard* metric_ping = nullptr;
    MetricCard* metric_download = nullptr;
    MetricCard* metric_upload = nullptr;
    MetricCard* metric_server = nullptr;
    QLabel* capacity_tile = nullptr;
    LiveThroughputChart* throughput_chart = nullptr;
    QStringList network_failures;
    QString link_line;  // "over wlan0 (Wi-Fi: ...)" once the run's view has it
};
