#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment::report {

// A chart of one phase's throughput over time, laid out in pixels once so
// that every drawing of it (SVG in a page, a painter in a PDF) looks alike.
struct ChartTick {
    double position;  // x of a time tick, y of a rate tick
    std::string label;
};

struct ChartPoint {
    double x;
    double y;
};

struct ThroughputChart {
    std::string title;   // "Download (Mbps)"
    std::string colour;  // of the line and its fill, "#RRGGBB"
    double width;
    double height;
    // The plot area; rates grow upwards from plot_bottom.
    double plot_left;
    double plot_top;
    double plot_right;
    double plot_bottom;
    std::vector<ChartTick> time_ticks;
    std::vector<ChartTick> rate_ticks;
    std::vector<ChartPoint> line;  // one point per sample, in time order
    std::string note;              // shown in the plot when there is no line
};

inline constexpr double CHART_WIDTH = 640;
// Each phase's colour, the same wherever its rate is drawn.
inline constexpr std::string_view DOWNLOAD_COLOUR = "#2F6FB0";
inline constexpr std::string_view UPLOAD_COLOUR = "#4A8F12";
inline constexpr double CHART_HEIGHT = 220;

// Time from 0 to the last sample, rate from 0 to a round figure above the
// highest; samples that are not finite are left out.
ThroughputChart throughput_chart(std::string title, std::string colour,
                                 const std::vector<ThroughputSample>& samples);

// The chart as an inline <svg> element; its text is escaped.
std::string chart_svg(const ThroughputChart& chart);

}  // namespace site_assessment::report
