/*
 * Checks the throughput chart in two stages: throughput_chart turns samples of time and rate into
 * ticks and points in drawing coordinates, and chart_svg writes that layout as SVG text. The
 * layout tests compare positions with the plot edges the chart itself reports, so they hold if the
 * margins change. Vertical positions grow downwards, as in SVG, so a higher rate has a smaller y.
 * The last test looks for elements and text in the SVG.
 */
#include "site_assessment_report/throughput_chart.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace site_assessment::report {
namespace {

// Keeps the labels in order and drops the positions, so one comparison covers both the number of
// ticks and their text.
std::vector<std::string> labels(const std::vector<ChartTick>& ticks) {
    std::vector<std::string> out;
    for (const auto& tick : ticks) {
        out.push_back(tick.label);
    }
    return out;
}

TEST(ThroughputChart, RoundAxesWithRoomAboveTheHighestRate) {
    struct Case {
        const char* name;
        std::vector<ThroughputSample> samples;
        std::vector<std::string> rate_labels;
        std::vector<std::string> time_labels;
    };
    // The rate axis ends at the first tick above the peak: 41.46 gives 50 in steps of 10, 0.61
    // gives 0.8 in steps of 0.2. A peak of exactly 50 gets one more step, to 60. The time axis
    // ends at the last sample, and labels gain a decimal when the step is below one.
    const std::vector<Case> cases{
        {"41 Mbit/s over 10 s",
         {{2.5, 38.0}, {5.0, 41.46}, {10.0, 40.2}},
         {"0", "10", "20", "30", "40", "50"},
         {"0 s", "1 s", "2 s", "3 s", "4 s", "5 s", "6 s", "7 s", "8 s", "9 s", "10 s"}},
        {"94 Mbit/s over 12 s",
         {{6.0, 94.2}, {12.0, 90.0}},
         {"0", "20", "40", "60", "80", "100"},
         {"0 s", "2 s", "4 s", "6 s", "8 s", "10 s", "12 s"}},
        {"a slow link",
         {{0.5, 0.4}, {1.0, 0.61}},
         {"0.0", "0.2", "0.4", "0.6", "0.8"},
         {"0.0 s", "0.1 s", "0.2 s", "0.3 s", "0.4 s", "0.5 s", "0.6 s", "0.7 s", "0.8 s", "0.9 s",
          "1.0 s"}},
        {"exactly on a tick",
         {{8.0, 50.0}},
         {"0", "10", "20", "30", "40", "50", "60"},
         {"0 s", "1 s", "2 s", "3 s", "4 s", "5 s", "6 s", "7 s", "8 s"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ThroughputChart chart = throughput_chart("Upload (Mbps)", "#4A8F12", c.samples);
        EXPECT_EQ(labels(chart.rate_ticks), c.rate_labels);
        EXPECT_EQ(labels(chart.time_ticks), c.time_labels);
        EXPECT_TRUE(chart.note.empty());
        // Ends the whole test on failure, so later cases are not run.
        ASSERT_EQ(chart.line.size(), c.samples.size());
        // The first tick stands at the plot's origin, the last at its far edge.
        EXPECT_DOUBLE_EQ(chart.time_ticks.front().position, chart.plot_left);
        EXPECT_DOUBLE_EQ(chart.time_ticks.back().position, chart.plot_right);
        // Rate zero sits at the bottom edge, which has the larger y.
        EXPECT_DOUBLE_EQ(chart.rate_ticks.front().position, chart.plot_bottom);
        EXPECT_DOUBLE_EQ(chart.rate_ticks.back().position, chart.plot_top);
        for (const auto& point : chart.line) {
            EXPECT_GE(point.x, chart.plot_left);
            EXPECT_LE(point.x, chart.plot_right);
            // Strict here but not at the other edges: a point may lie on the right edge or on the
            // zero line, yet the peak needs room above it. The case with its peak on a tick
            // depends on this.
            EXPECT_GT(point.y, chart.plot_top) << "the line stays below the top";
            EXPECT_LE(point.y, chart.plot_bottom);
        }
    }
}

// The peak of 40 falls on a tick, so the axis runs to 50, and rates 20 and 40 stand at 20/50 and
// 40/50 of the height. Time 5 of 10 lies halfway across.
TEST(ThroughputChart, PointsFollowTimeAndRate) {
    const ThroughputChart chart =
        throughput_chart("Download (Mbps)", "#2F6FB0", {{5.0, 20.0}, {10.0, 40.0}});
    ASSERT_EQ(chart.line.size(), 2U);
    const double width = chart.plot_right - chart.plot_left;
    const double height = chart.plot_bottom - chart.plot_top;
    EXPECT_DOUBLE_EQ(chart.line[0].x, chart.plot_left + width / 2);
    EXPECT_DOUBLE_EQ(chart.line[1].x, chart.plot_right);
    EXPECT_DOUBLE_EQ(chart.line[0].y, chart.plot_bottom - height * 20 / 50);
    EXPECT_DOUBLE_EQ(chart.line[1].y, chart.plot_bottom - height * 40 / 50);
}

TEST(ThroughputChart, NothingUsableGivesANoteInsteadOfALine) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The second set has NaN as a time and infinity as a rate: one value that is not finite is
    // enough to discard its sample.
    for (const auto& samples :
         {std::vector<ThroughputSample>{}, std::vector<ThroughputSample>{{nan, 3.0}, {1.0, inf}}}) {
        const ThroughputChart chart = throughput_chart("Upload (Mbps)", "#4A8F12", samples);
        EXPECT_TRUE(chart.line.empty());
        EXPECT_EQ(chart.note, "No samples recorded.");
        // Without samples the axes still get ticks, up to fixed ends of 5 and 10 s, so the chart
        // keeps its frame around the note.
        EXPECT_EQ(labels(chart.rate_ticks).back(), "5");
        EXPECT_EQ(labels(chart.time_ticks).back(), "10 s");
    }
    // Negative rates draw at zero; the usable samples stay.
    const ThroughputChart mixed =
        throughput_chart("Upload (Mbps)", "#4A8F12", {{1.0, -2.0}, {2.0, nan}, {3.0, 4.0}});
    // Three samples go in and two points come out: the NaN rate is dropped, while -2.0 is kept and
    // raised to zero.
    ASSERT_EQ(mixed.line.size(), 2U);
    EXPECT_DOUBLE_EQ(mixed.line[0].y, mixed.plot_bottom);
}

TEST(ChartSvg, DrawsTheLayoutAndEscapesItsText) {
    // A single sample with markup in the title covers two things at once: escaping, and the dot
    // that replaces the line. A polyline with one point would show nothing.
    const ThroughputChart one_sample =
        throughput_chart("<Upload> & \"more\"", "#4A8F12", {{3.0, 4.0}});
    const std::string svg = chart_svg(one_sample);
    EXPECT_TRUE(
        svg.starts_with("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"640.0\" "
                        "height=\"220.0\" viewBox=\"0 0 640.0 220.0\""));
    EXPECT_TRUE(svg.ends_with("</svg>"));
    EXPECT_NE(svg.find("&lt;Upload&gt; &amp; &quot;more&quot;"), std::string::npos);
    EXPECT_EQ(svg.find("<Upload>"), std::string::npos);
    EXPECT_NE(svg.find("<circle"), std::string::npos) << "a lone sample shows as a dot";
    EXPECT_EQ(svg.find("<polyline"), std::string::npos);

    const std::string line = chart_svg(
        throughput_chart("Upload (Mbps)", "#4A8F12", {{1.0, 4.0}, {2.0, 5.0}, {3.0, 4.5}}));
    EXPECT_NE(line.find("<polyline points=\""), std::string::npos);
    EXPECT_NE(line.find("<polygon points=\""), std::string::npos);
    // A span of 3 s is labelled in tenths, unlike the 8 s span above with its whole seconds.
    EXPECT_NE(line.find(">3.0 s</text>"), std::string::npos);

    const std::string empty = chart_svg(throughput_chart("Upload (Mbps)", "#4A8F12", {}));
    // The bracket and closing tag around the note make sure it is the complete text of its
    // element.
    EXPECT_NE(empty.find(">No samples recorded.</text>"), std::string::npos);
}

}  // namespace
}  // namespace site_assessment::report
