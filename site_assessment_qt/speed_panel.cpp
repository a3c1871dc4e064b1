/*
 * Shows the speed test in a panel frame: four cards, a capacity tile and a throughput chart.
 * show_rate(), show_speed(), show_network() and add_sample() fill it with live values; show_run()
 * replaces them with the finished run's figures, or drops the live rates when there is no speed
 * result. The server card's second line is rebuilt from the network, the failures noted so far and
 * the link. Failures and link are kept until reset(), so reset() belongs before each new run.
 */
#include "speed_panel.hpp"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "findings_explanation.hpp"
#include "live_throughput_chart.hpp"
#include "metric_card.hpp"
#include "style_state.hpp"
#include "utf8_text.hpp"

namespace {

const QString CAPACITY_DESCRIPTION = QStringLiteral("Cameras the measured upload can carry");

}  // namespace

// The frame must come with a QVBoxLayout of its own; the panel adds its parts below whatever is
// already there. The frame is the panel's QObject parent and so owns it.
SpeedPanel::SpeedPanel(QFrame* frame)
    : QObject(frame),
      metric_ping(new MetricCard("Ping")),
      metric_download(new MetricCard("Download")),
      metric_upload(new MetricCard("Upload")),
      metric_server(new MetricCard("Server")) {
    auto* metrics_grid = new QGridLayout;
    metrics_grid->setHorizontalSpacing(12);
    metrics_grid->setVerticalSpacing(12);
    metrics_grid->addWidget(metric_ping, 0, 0);
    metrics_grid->addWidget(metric_download, 0, 1);
    metrics_grid->addWidget(metric_upload, 1, 0);
    metrics_grid->addWidget(metric_server, 1, 1);
    // Equal columns, whatever a card shows: a long server name must not narrow the Ping card.
    for (MetricCard* card : cards()) {
        card->setSizePolicy(QSizePolicy::Ignored, card->sizePolicy().verticalPolicy());
    }
    metrics_grid->setColumnStretch(0, 1);
    metrics_grid->setColumnStretch(1, 1);

    capacity_tile = new QLabel("Waiting to run.");
    capacity_tile->setObjectName("capacityTile");
    capacity_tile->setTextFormat(Qt::PlainText);  // may carry the speed test's error text
    capacity_tile->setWordWrap(true);
    capacity_tile->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Minimum);
    capacity_tile->setFocusPolicy(Qt::TabFocus);

    auto* layout = qobject_cast<QVBoxLayout*>(frame->layout());
    layout->addLayout(metrics_grid);
    layout->addWidget(capacity_tile);
    // Below the capacity tile, in the panel's spare height.
    throughput_chart = new LiveThroughputChart;
    layout->addWidget(throughput_chart, 1);
    layout->addStretch();
}

// Row by row as in the grid, which also makes it the Tab order in focus_chain().
QList<MetricCard*> SpeedPanel::cards() const {
    return {metric_ping, metric_download, metric_upload, metric_server};
}

void SpeedPanel::reset() {
    for (MetricCard* card : cards()) {
        card->set_value("--");
        card->set_detail(QString());
        card->setToolTip(QString());
    }
    show_capacity("Waiting to run.", "waiting");
    capacity_tile->setToolTip({});
    // show_run() may have put findings here, so the general description comes back.
    capacity_tile->setAccessibleDescription(CAPACITY_DESCRIPTION);
    throughput_chart->clear();
    network_failures.clear();
    link_line.clear();
}

void SpeedPanel::show_running() { show_capacity("Running public speed test...", "running"); }

void SpeedPanel::show_rate(const site_assessment::SpeedtestRate& rate) {
    using site_assessment::SpeedtestPhase;
    // A phase other than download or upload has no rate card, and its event is ignored.
    MetricCard* card = rate.phase == SpeedtestPhase::download ? metric_download
                       : rate.phase == SpeedtestPhase::upload ? metric_upload
                                                              : nullptr;
    if (card != nullptr) {
        card->set_value(from_utf8(site_assessment::report::live_rate_text(rate.mbps)));
    }
}

// Leaves the two rate cards alone, so live rates survive the call; show_run() fills them itself.
// An empty network keeps the second line as it was.
void SpeedPanel::show_speed(const site_assessment::report::SpeedView& speed) {
    metric_ping->set_value(from_utf8(speed.ping));
    metric_ping->set_detail(from_utf8(speed.latency_detail));
    metric_server->set_value(from_utf8(speed.server));
    if (!speed.figures.network.empty()) {
        show_network_line(from_utf8(speed.figures.network));
    }
}

void SpeedPanel::show_network(const site_assessment::SpeedtestNetworkStarted& started) {
    show_network_line(from_utf8(started.network));
}

// Only collects: the failure appears the next time show_network_line() runs, that is when another
// network starts or a result names its network.
void SpeedPanel::note_failure(const site_assessment::SpeedtestNetworkFailed& failed) {
    network_failures << QStringLiteral("%1 failed: %2")
                            .arg(from_utf8(failed.network), from_utf8(failed.summary));
}

void SpeedPanel::add_sample(const site_assessment::ThroughputSampled& sampled) {
    throughput_chart->add_sample(sampled.phase, sampled.sample);
}

void SpeedPanel::show_run(const site_assessment::report::RunView& view) {
    if (view.speed) {
        const site_assessment::report::SpeedView& speed = *view.speed;
        show_speed(speed);
        metric_download->set_value(from_utf8(speed.download));
        metric_upload->set_value(from_utf8(speed.upload));
        // Loss under each direction's rate, with how it was counted on hover.
        metric_download->set_detail(from_utf8(speed.download_loss));
        metric_upload->set_detail(from_utf8(speed.upload_loss));
        for (MetricCard* card : {metric_download, metric_upload}) {
            card->setToolTip(
                speed.loss_method.empty()
                    ? QString()
                    : QStringLiteral("Loss counted by TCP: %1").arg(from_utf8(speed.loss_method)));
        }
        // Without samples in the report, the chart keeps what add_sample() gave it.
        if (!speed.figures.download_samples.empty() || !speed.figures.upload_samples.empty()) {
            throughput_chart->show_samples(speed.figures.download_samples,
                                           speed.figures.upload_samples);
        }
    } else {
        // With no result, the last live rate would otherwise stand as if it were the measured
        // figure.
        drop_live_rates();
        metric_server->set_detail(QString());
    }
    // The interface the run went out by ends the network line.
    if (view.link) {
        // Set before the line is rebuilt: show_speed() above wrote it before this run's link was
        // known, and the second call adds it. With no network to name, the link stands alone.
        link_line = QStringLiteral("over ") + from_utf8(view.link_text);
        if (view.speed && !view.speed->figures.network.empty()) {
            show_network_line(from_utf8(view.speed->figures.network));
        } else {
            metric_server->set_detail(link_line);
        }
    }
    show_capacity(from_utf8(view.capacity_text), view.speed ? "measured" : "unavailable");
    // The capacity tile explains the speed test's findings.
    const FindingsExplanation explanation = explain_findings(
        site_assessment::findings_of(view.findings, site_assessment::Check::speed_test));
    capacity_tile->setToolTip(explanation.tooltip_html);
    // Without findings text the tile falls back to its general description, so a screen reader
    // still has one to announce.
    capacity_tile->setAccessibleDescription(
        explanation.plain_text.isEmpty() ? CAPACITY_DESCRIPTION : explanation.plain_text);
}

// Noted failures, tooltips and the chart are left as they are; reset() clears them.
void SpeedPanel::show_stopped() {
    for (MetricCard* card : cards()) {
        card->set_value("--");
        card->set_detail(QString());
    }
    show_capacity("Waiting to run.", "waiting");
}

void SpeedPanel::drop_live_rates() {
    metric_download->set_value("--");
    metric_upload->set_value("--");
}

QList<QWidget*> SpeedPanel::focus_chain() const {
    QList<QWidget*> chain;
    for (MetricCard* card : cards()) {
        chain << card;
    }
    return chain << capacity_tile << throughput_chart;
}

// Text, style state and accessible name change together here, so what is shown and what is
// announced agree: "Waiting to run." is read as "Camera capacity: Waiting to run."
void SpeedPanel::show_capacity(const QString& text, const QString& state) {
    capacity_tile->setText(text);
    set_style_state(capacity_tile, "state", state);
    capacity_tile->setAccessibleName("Camera capacity: " + text);
}

// "Cloudflare · speedtest.net failed: could not resolve www.speedtest.net"
void SpeedPanel::show_network_line(const QString& network) {
    // A fresh list each time, so repeated calls do not pile up parts. Network "A", a failure of
    // "B" and the link "over C" give "A · B failed: ... · over C".
    QStringList parts = QStringList{network} + network_failures;
    if (!link_line.isEmpty()) {
        parts << link_line;
    }
    metric_server->set_detail(parts.join(QStringLiteral(" \u00b7 ")));
}
