#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_report/run_view.hpp"
#include "site_assessment_report/throughput_chart.hpp"

namespace site_assessment::report {

// How a report's charts stand in the page: as inline SVG (a browser), or as
// <img src="chart:NAME"> for a renderer without SVG that is handed the images
// under those names (see report_charts).
enum class ChartImages { inline_svg, referenced };

inline constexpr std::string_view CHART_URL_SCHEME = "chart:";

struct ReportChart {
    std::string name;  // "download" or "upload"
    ThroughputChart chart;
};

// The throughput charts of a report: none without speed results.
std::vector<ReportChart> report_charts(const RunView& view);

// The report to leave with the customer as one HTML document that needs
// nothing from outside: when and where, every check with its verdict, latency
// and detail, the findings, the speed results, the camera estimate and the
// throughput charts. All text from outside is escaped.
std::string report_html(const RunView& view, ChartImages charts = ChartImages::inline_svg);

}  // namespace site_assessment::report
