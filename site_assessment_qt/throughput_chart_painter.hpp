#pragma once

#include <QImage>

#include "site_assessment_report/throughput_chart.hpp"

class QPainter;

// Draws a laid-out throughput chart as its SVG form shows it, in the chart's
// own pixel coordinates.
void paint_throughput_chart(QPainter& painter,
                            const site_assessment::report::ThroughputChart& chart);

// The chart as an image of scale times its size in pixels (device pixel ratio
// scale), sharp when a page shows it at its own size on paper.
QImage throughput_chart_image(const site_assessment::report::ThroughputChart& chart, qreal scale);
