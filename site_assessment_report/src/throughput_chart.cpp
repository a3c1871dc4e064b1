/*
 * Lays out a chart of throughput over time and draws it as SVG. throughput_chart() filters the
 * samples, picks round axis steps from their maxima and turns samples and ticks into pixel
 * positions. chart_svg() only writes those positions out, so a change of scale belongs in the
 * first and a change of looks in the second.
 */
#include "site_assessment_report/throughput_chart.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_report/html_text.hpp"

namespace site_assessment::report {

namespace {

constexpr double MARGIN_LEFT = 52;
constexpr double MARGIN_RIGHT = 18;
constexpr double MARGIN_TOP = 34;
constexpr double MARGIN_BOTTOM = 30;
constexpr int MOST_RATE_TICKS = 5;
constexpr int MOST_TIME_TICKS = 10;
// The axes of a chart without samples, or with nothing but zeros.
constexpr double EMPTY_SECONDS = 10;
constexpr double EMPTY_MBPS = 5;

// The smallest of 1, 2, 2.5 and 5 times a power of ten that covers the range
// in at most `most` steps.
double round_step(double range, int most) {
    // The range must be above zero for the logarithm. Range 93.4 in at most 5 steps gives rough
    // 18.68 and magnitude 10; 1 * 10 is too small, so the step is 20.
    const double rough = range / most;
    const double magnitude = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 2.5, 5.0}) {
        if (factor * magnitude >= rough) {
            return factor * magnitude;
        }
    }
    // Reached when rough is more than 5 times its magnitude: rough 60 is not covered by 50, so the
    // step becomes 100.
    return 10.0 * magnitude;
}

// Decimals that a multiple of step needs: 0 for 5, 1 for 0.5, 2 for 0.25.
int decimals_of(double step) {
    for (int decimals = 0; decimals < 3; ++decimals) {
        // For 2.5 the scaled values are 2.5 and then 25, so one decimal is enough. The tolerance
        // absorbs the error of binary fractions.
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-9) {
            return decimals;
        }
    }
    return 3;
}

std::vector<ChartTick> ticks(double top, double step, std::string_view unit,
                             const auto& position_of) {
    std::vector<ChartTick> out;
    const int decimals = decimals_of(step);
    // The top is a multiple of the step but for rounding error, so round() recovers the count
    // where truncation could lose the last tick.
    const int count = static_cast<int>(std::round(top / step));
    for (int i = 0; i <= count; ++i) {
        // Multiplying keeps errors from adding up, as they would with repeated addition.
        const double value = i * step;
        out.push_back({position_of(value), format_fixed(value, decimals) + std::string(unit)});
    }
    return out;
}

std::string number(double value) { return format_fixed(value, 1); }

}  // namespace

ThroughputChart throughput_chart(std::string title, std::string colour,
                                 const std::vector<ThroughputSample>& samples) {
    ThroughputChart chart{std::move(title),
                          std::move(colour),
                          CHART_WIDTH,
                          CHART_HEIGHT,
                          MARGIN_LEFT,
                          MARGIN_TOP,
                          CHART_WIDTH - MARGIN_RIGHT,
                          CHART_HEIGHT - MARGIN_BOTTOM,
                          {},
                          {},
                          {},
                          {}};

    // One NaN or infinity would spoil the scale of the whole chart, so such samples are dropped.
    // Negative values are raised to zero to stay inside the plot.
    std::vector<ThroughputSample> usable;
    for (const auto& sample : samples) {
        if (std::isfinite(sample.seconds) && std::isfinite(sample.mbps)) {
            usable.push_back({std::max(sample.seconds, 0.0), std::max(sample.mbps, 0.0)});
        }
    }
    double last_second = 0;
    double highest_rate = 0;
    for (const auto& sample : usable) {
        // The maximum is taken over all samples, so the axis does not rely on their being in time
        // order.
        last_second = std::max(last_second, sample.seconds);
        highest_rate = std::max(highest_rate, sample.mbps);
    }

    // Both ranges stay above zero, which round_step() and the divisions in x_of and y_of need.
    const double time_range = last_second > 0 ? last_second : EMPTY_SECONDS;
    const double time_step = round_step(time_range, MOST_TIME_TICKS);
    // Rounded up to a whole step: 12.3 s gives step 2 and top 14. Subtracting 1e-9 keeps an exact
    // multiple from gaining a step through rounding error.
    const double time_top = std::ceil(time_range / time_step - 1e-9) * time_step;
    const double rate_range = highest_rate > 0 ? highest_rate : EMPTY_MBPS;
    // A highest rate of 93.4 gives step 20 and top 100. Exactly 100 also gives step 20, but top
    // 120, one step more than round_step() was asked for.
    const double rate_step = round_step(rate_range, MOST_RATE_TICKS);
    // Headroom above the highest rate, so the line never runs along the top.
    const double rate_top = highest_rate > 0
                                ? (std::floor(highest_rate / rate_step + 1e-9) + 1.0) * rate_step
                                : EMPTY_MBPS;

    const double plot_width = chart.plot_right - chart.plot_left;
    const double plot_height = chart.plot_bottom - chart.plot_top;
    const auto x_of = [&](double seconds) {
        return chart.plot_left + seconds / time_top * plot_width;
    };
    // SVG's y axis points down, so the rate is subtracted from the bottom: 0 lands on plot_bottom
    // and rate_top on plot_top.
    const auto y_of = [&](double mbps) {
        return chart.plot_bottom - mbps / rate_top * plot_height;
    };

    chart.time_ticks = ticks(time_top, time_step, " s", x_of);
    chart.rate_ticks = ticks(rate_top, rate_step, "", y_of);
    for (const auto& sample : usable) {
        chart.line.push_back({x_of(sample.seconds), y_of(sample.mbps)});
    }
    // Without usable samples the chart still has its axes, and the note explains the empty plot.
    if (chart.line.empty()) {
        chart.note = "No samples recorded.";
    }
    return chart;
}

std::string chart_svg(const ThroughputChart& chart) {
    const std::string w = number(chart.width);
    const std::string h = number(chart.height);
    std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + w + "\" height=\"" +
                      h + "\" viewBox=\"0 0 " + w + " " + h + "\" role=\"img\" aria-label=\"" +
                      html_escaped(chart.title) + " over time\">\n";
    svg += "<rect width=\"" + w + "\" height=\"" + h + "\" fill=\"#FFFFFF\"/>\n";
    svg += "<text x=\"" + number(chart.plot_left) + "\" y=\"20\" font-size=\"13\" " +
           "font-weight=\"bold\" fill=\"#2D3A45\">" + html_escaped(chart.title) + "</text>\n";
    // Each rate tick gets a grid line across the plot. Its label ends 8 units left of the plot,
    // and its baseline sits 4 units lower so that the digits centre on the line.
    for (const auto& tick : chart.rate_ticks) {
        const std::string y = number(tick.position);
        svg += "<line x1=\"" + number(chart.plot_left) + "\" x2=\"" + number(chart.plot_right) +
               "\" y1=\"" + y + "\" y2=\"" + y + "\" stroke=\"#E1E6EA\"/>\n";
        svg += "<text x=\"" + number(chart.plot_left - 8) + "\" y=\"" + number(tick.position + 4) +
               "\" font-size=\"11\" text-anchor=\"end\" fill=\"#506070\">" +
               html_escaped(tick.label) + "</text>\n";
    }
    // Time ticks get a label below the axis but no grid line.
    for (const auto& tick : chart.time_ticks) {
        svg += "<text x=\"" + number(tick.position) + "\" y=\"" + number(chart.plot_bottom + 18) +
               "\" font-size=\"11\" text-anchor=\"middle\" fill=\"#506070\">" +
               html_escaped(tick.label) + "</text>\n";
    }
    svg += "<line x1=\"" + number(chart.plot_left) + "\" x2=\"" + number(chart.plot_right) +
           "\" y1=\"" + number(chart.plot_bottom) + "\" y2=\"" + number(chart.plot_bottom) +
           "\" stroke=\"#8A97A3\"/>\n";

    // The same "x,y x,y" list serves the filled area and the line on top of it.
    std::string points;
    for (const auto& point : chart.line) {
        points += (points.empty() ? "" : " ") + number(point.x) + "," + number(point.y);
    }
    // The area needs two extra corners on the time axis, below the first and the last point, or it
    // would close straight between those points. A single sample has no line to draw and becomes a
    // dot.
    if (chart.line.size() > 1) {
        const std::string base = number(chart.plot_bottom);
        svg += "<polygon points=\"" + number(chart.line.front().x) + "," + base + " " + points +
               " " + number(chart.line.back().x) + "," + base + "\" fill=\"" + chart.colour +
               "\" fill-opacity=\"0.15\"/>\n";
        svg += "<polyline points=\"" + points + "\" fill=\"none\" stroke=\"" + chart.colour +
               "\" stroke-width=\"2\" stroke-linejoin=\"round\"/>\n";
    } else if (chart.line.size() == 1) {
        svg += "<circle cx=\"" + number(chart.line.front().x) + "\" cy=\"" +
               number(chart.line.front().y) + "\" r=\"3\" fill=\"" + chart.colour + "\"/>\n";
    }
    if (!chart.note.empty()) {
        svg += "<text x=\"" + number((chart.plot_left + chart.plot_right) / 2) + "\" y=\"" +
               number((chart.plot_top + chart.plot_bottom) / 2) +
               "\" font-size=\"13\" text-anchor=\"middle\" fill=\"#506070\">" +
               html_escaped(chart.note) + "</text>\n";
    }
    svg += "</svg>";
    return svg;
}

}  // namespace site_assessment::report
