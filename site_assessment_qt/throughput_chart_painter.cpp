/*
 * Draws an already laid-out chart with QPainter, in the chart's own coordinates, so no scaling or
 * layout happens here. The frame fills the whole chart rectangle with white, so it has to be
 * painted before any line. Each of the two parts saves and restores the painter, so pens, brushes
 * and fonts set in one do not reach the other or the caller. The image function runs the same
 * drawing on a QImage, whose device pixel ratio does the enlarging.
 */
#include "throughput_chart_painter.hpp"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <cmath>

namespace {

using site_assessment::report::ThroughputChart;

const QColor TEXT_COLOUR("#2D3A45");
const QColor LABEL_COLOUR("#506070");
const QColor GRID_COLOUR("#E1E6EA");
const QColor AXIS_COLOUR("#8A97A3");
constexpr qreal FILL_OPACITY = 0.15;

enum class Anchor { start, middle, end };

// Text placed as SVG places it: x at its start, middle or end, y on the baseline.
void draw_text(QPainter& painter, qreal x, qreal baseline, const QString& text, Anchor anchor) {
    // Measured with the painter's current font, so callers set the font first. For a text 40 wide
    // at x = 100, left becomes 100 for start, 80 for middle and 60 for end.
    const qreal width = QFontMetricsF(painter.font()).horizontalAdvance(text);
    const qreal left = anchor == Anchor::start    ? x
                       : anchor == Anchor::middle ? x - width / 2
                                                  : x - width;
    painter.drawText(QPointF(left, baseline), text);
}

QFont font_of(const QFont& base, int pixel_size, bool bold) {
    QFont font(base);
    // A size in pixels keeps the text in proportion to the layout; a size in points would vary
    // with the device's resolution.
    font.setPixelSize(pixel_size);
    font.setBold(bold);
    return font;
}

}  // namespace

void paint_throughput_chart(QPainter& painter, const ThroughputChart& chart) {
    paint_chart_frame(painter, chart);
    paint_chart_line(painter, chart, chart.line, QColor(QString::fromStdString(chart.colour)));
}

void paint_chart_frame(QPainter& painter, const ThroughputChart& chart) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Taken before the first setFont, so that every size below derives from the caller's font.
    const QFont base = painter.font();
    painter.fillRect(QRectF(0, 0, chart.width, chart.height), Qt::white);

    painter.setFont(font_of(base, 13, true));
    painter.setPen(TEXT_COLOUR);
    draw_text(painter, chart.plot_left, 20, QString::fromStdString(chart.title), Anchor::start);

    painter.setFont(font_of(base, 11, false));
    for (const auto& tick : chart.rate_ticks) {
        painter.setPen(QPen(GRID_COLOUR, 1));
        painter.drawLine(QPointF(chart.plot_left, tick.position),
                         QPointF(chart.plot_right, tick.position));
        painter.setPen(LABEL_COLOUR);
        // The label ends 8 pixels left of the plot, and its baseline lies 4 below the grid line so
        // that the digits look centred on it: a tick at y = 100 gets its baseline at 104.
        draw_text(painter, chart.plot_left - 8, tick.position + 4,
                  QString::fromStdString(tick.label), Anchor::end);
    }
    for (const auto& tick : chart.time_ticks) {
        draw_text(painter, tick.position, chart.plot_bottom + 18,
                  QString::fromStdString(tick.label), Anchor::middle);
    }
    // Drawn after the grid, so the axis covers a grid line at the same height.
    painter.setPen(QPen(AXIS_COLOUR, 1));
    painter.drawLine(QPointF(chart.plot_left, chart.plot_bottom),
                     QPointF(chart.plot_right, chart.plot_bottom));
    if (!chart.note.empty()) {
        painter.setFont(font_of(base, 13, false));
        painter.setPen(LABEL_COLOUR);
        draw_text(painter, (chart.plot_left + chart.plot_right) / 2,
                  (chart.plot_top + chart.plot_bottom) / 2, QString::fromStdString(chart.note),
                  Anchor::middle);
    }
    painter.restore();
}

void paint_chart_line(QPainter& painter, const ThroughputChart& chart,
                      const std::vector<site_assessment::report::ChartPoint>& points,
                      const QColor& colour) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPolygonF line;
    for (const auto& point : points) {
        line << QPointF(point.x, point.y);
    }
    if (line.size() > 1) {
        QPolygonF area = line;
        // Two corners on the plot's bottom close the area: points (10, 50) and (20, 30) over a
        // bottom of 180 give (10, 180), (10, 50), (20, 30), (20, 180).
        area.prepend(QPointF(line.first().x(), chart.plot_bottom));
        area.append(QPointF(line.last().x(), chart.plot_bottom));
        QColor fill = colour;
        fill.setAlphaF(FILL_OPACITY);
        // Without a pen the fill gets no outline down its sides and along the axis.
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawPolygon(area);
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colour, 2, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        painter.drawPolyline(line);
    } else if (line.size() == 1) {
        // A single point has no segment to stroke, so it shows as a dot of radius 3; with no
        // points nothing is drawn.
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawEllipse(line.first(), 3, 3);
    }
    painter.restore();
}

QImage throughput_chart_image(const ThroughputChart& chart, qreal scale) {
    // Rounded up so that a fractional size cuts nothing off: 220 at scale 1.33 is 292.6 and gives
    // 293 rows.
    QImage image(QSize(static_cast<int>(std::ceil(chart.width * scale)),
                       static_cast<int>(std::ceil(chart.height * scale))),
                 QImage::Format_ARGB32_Premultiplied);
    // Set before the painter opens on the image, so that chart coordinates are multiplied by scale
    // while drawing.
    image.setDevicePixelRatio(scale);
    // A new QImage holds undefined pixels, and the frame's own background may not fully cover a
    // rounded-up last row or column.
    image.fill(Qt::white);
    QPainter painter(&image);
    paint_throughput_chart(painter, chart);
    return image;
}
