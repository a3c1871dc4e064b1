/*
 * Draws the speed test's samples as one chart over time and sums them up in words for a screen
 * reader. Samples enter one of two lists, by phase, through add_sample, which show_samples also
 * uses. A change to the lists is followed by the same three steps: the minimum height, the
 * accessible name and a request to repaint. paintEvent then lays out the whole chart again from
 * the lists.
 */
#include "live_throughput_chart.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <utility>

#include "site_assessment_report/throughput_chart.hpp"
#include "throughput_chart_painter.hpp"

using site_assessment::SpeedtestPhase;
using site_assessment::ThroughputSample;
namespace report = site_assessment::report;

namespace {

const QString EMPTY_NOTE = QStringLiteral("The rates appear here as the speed test runs.");

// Serves as the length of a phase, since its samples come in time order. Zero for a phase without
// samples, so sums need no special case.
double last_second(const std::vector<ThroughputSample>& samples) {
    return samples.empty() ? 0.0 : samples.back().seconds;
}

// Needs at least one sample, as back() on an empty vector is undefined; throughput_summary checks
// before it calls. A rate of 93.7 gives "94 Mbps".
QString whole_mbps(const std::vector<ThroughputSample>& samples) {
    return QStringLiteral("%1 Mbps").arg(std::nearbyint(samples.back().mbps), 0, 'f', 0);
}

// A string_view need not end in a null character, so its length is passed along.
QColor colour_of(std::string_view hex) {
    return QColor(QString::fromLatin1(hex.data(), static_cast<qsizetype>(hex.size())));
}

const QColor FOCUS_COLOUR("#2D3A45");

// The phases' names in their colours, ending at right on the title's line.
void paint_legend(QPainter& painter, double right) {
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QFontMetricsF metrics(font);
    // Works from right to left, so Upload, listed first, ends up rightmost with Download before
    // it. Each square starts 14 left of its name and is 9 wide; the next name ends 26 left of this
    // one, which leaves 12 between it and the square.
    double x = right;
    for (const auto& [name, colour] :
         {std::pair{QStringLiteral("Upload"), report::UPLOAD_COLOUR},
          std::pair{QStringLiteral("Download"), report::DOWNLOAD_COLOUR}}) {
        x -= metrics.horizontalAdvance(name);
        painter.setPen(colour_of(colour));
        painter.drawText(QPointF(x, 20), name);
        painter.fillRect(QRectF(x - 14, 11, 9, 9), colour_of(colour));
        x -= 26;
    }
}

}  // namespace

QString throughput_summary(const std::vector<ThroughputSample>& download,
                           const std::vector<ThroughputSample>& upload) {
    if (download.empty() && upload.empty()) {
        return QStringLiteral("Throughput chart: nothing measured yet");
    }
    QStringList parts;
    if (!download.empty()) {
        parts << QStringLiteral("Download ") + whole_mbps(download);
    }
    if (!upload.empty()) {
        parts << QStringLiteral("upload ") + whole_mbps(upload);
    }
    // Each phase counts time from its own start, so the total is the sum: 10.1 and 9.8 give "20
    // s".
    const double seconds = last_second(download) + last_second(upload);
    return QStringLiteral("%1 over %2 s")
        .arg(parts.join(QStringLiteral(", ")))
        .arg(std::nearbyint(seconds), 0, 'f', 0);
}

LiveThroughputChart::LiveThroughputChart() {
    setObjectName("throughputChart");
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setFocusPolicy(Qt::TabFocus);
    setAccessibleDescription(QStringLiteral("Download, then upload rate over time, in Mbps"));
    describe_for_screen_readers();
}

void LiveThroughputChart::add_sample(SpeedtestPhase phase, const ThroughputSample& sample) {
    // An infinite or NaN value would get into the summary's figures and, from the download's last
    // sample, into the time of every upload point.
    if (!std::isfinite(sample.seconds) || !std::isfinite(sample.mbps)) {
        return;
    }
    if (phase == SpeedtestPhase::download) {
        download.push_back(sample);
    } else if (phase == SpeedtestPhase::upload) {
        upload.push_back(sample);
    } else {
        return;
    }
    keep_room_for_samples();
    describe_for_screen_readers();
    update();
}

// Goes through add_sample so that the report's samples pass the same check as live ones. update()
// only schedules a repaint, so adding many samples in a row does not paint once for each.
void LiveThroughputChart::show_samples(std::vector<ThroughputSample> download_samples,
                                       std::vector<ThroughputSample> upload_samples) {
    clear();
    for (const auto& sample : download_samples) {
        add_sample(SpeedtestPhase::download, sample);
    }
    for (const auto& sample : upload_samples) {
        add_sample(SpeedtestPhase::upload, sample);
    }
}

void LiveThroughputChart::clear() {
    download.clear();
    upload.clear();
    keep_room_for_samples();
    describe_for_screen_readers();
    update();
}

// A chart with samples keeps a legible height; an empty one gives its room
// to the findings when a run has many.
void LiveThroughputChart::keep_room_for_samples() {
    setMinimumHeight(download.empty() && upload.empty() ? 0 : MINIMUM_HEIGHT_WITH_SAMPLES);
}

void LiveThroughputChart::describe_for_screen_readers() {
    setAccessibleName(throughput_summary(download, upload));
}

void LiveThroughputChart::paintEvent(QPaintEvent*) {
    // One time axis: the upload's samples follow the download's last one.
    std::vector<ThroughputSample> both = download;
    const double upload_start = last_second(download);
    for (const auto& sample : upload) {
        // With the download's last sample at 10 s, an upload sample at 2 s lands at 12 s.
        both.push_back({upload_start + sample.seconds, sample.mbps});
    }
    report::ThroughputChart chart = report::throughput_chart(
        "Download, then upload (Mbps)", std::string(report::DOWNLOAD_COLOUR), both);
    if (both.empty()) {
        chart.note = EMPTY_NOTE.toStdString();
    }

    QPainter painter(this);
    // The smaller ratio fits the whole chart into the widget without distorting it. From here on,
    // positions and font sizes are in the chart's own units.
    const double scale = std::min(width() / chart.width, height() / chart.height);
    painter.scale(scale, scale);
    paint_chart_frame(painter, chart);
    // Counts on chart.line holding one point per sample in the same order: with three download
    // samples, the upload begins at the fourth point. Without a download the first range is empty.
    const auto split = chart.line.begin() + static_cast<std::ptrdiff_t>(download.size());
    paint_chart_line(painter, chart, {chart.line.begin(), split},
                     colour_of(report::DOWNLOAD_COLOUR));
    paint_chart_line(painter, chart, {split, chart.line.end()}, colour_of(report::UPLOAD_COLOUR));
    paint_legend(painter, chart.plot_right);
    if (hasFocus()) {
        painter.setPen(QPen(FOCUS_COLOUR, 2));
        // Drawn one unit inside the edge, so that the outer half of the pen, which is two wide, is
        // not cut off.
        painter.drawRect(QRectF(1, 1, chart.width - 2, chart.height - 2));
    }
}
