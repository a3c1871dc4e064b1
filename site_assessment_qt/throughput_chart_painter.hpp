#pragma once

#include <QColor>
#include <QImage>
#include <vector>

#include "site_assessment_report/throughput_chart.hpp"

class QPainter;

// Draws a laid-out throughput chart as its SVG form shows it, in the chart's
// own pixel coordinates.
void paint_throughput_chart(QPainter& painter,
                            const site_assessment::report::ThroughputChart& chart);

// Its parts: background, title, axes and note; then a line with its fill,
// points of the chart's layout (part of its line, or more than one series).
void paint_chart_frame(QPainter& painter, const site_assessment::report::ThroughputChart& chart);
void paint_chart_line(QPainter& painter, const site_assessment::report::ThroughputChart& chart,
                      const std::vector<site_assessment::report::ChartPoint>& points,
                      const QColor& colour);

// The chart as an image of scale times its size in pixels (device pixel ratio
// scale), sharp when a page shows it at its own size on paper.
QImage throughput_chart_image(const site_assessment::report::ThroughputChart& chart, qreal scale);
