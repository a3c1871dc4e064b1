// The figures derived from raw measurements: idle latency and the settle rule.
#include <gtest/gtest.h>

#include <vector>

#include "speedtest/latency_statistics.hpp"
#include "speedtest/rate_settling.hpp"

namespace site_assessment {
namespace {

using std::chrono::milliseconds;

TEST(IdleLatency, MedianJitterAndRange) {
    struct Case {
        std::vector<double> samples;
        IdleLatency expected;
    };
    const Case cases[] = {
        {{10, 12, 11, 15}, {11.5, 7.0 / 3, 10, 15}},
        {{20}, {20, 0, 20, 20}},
        {{5, 5, 5}, {5, 0, 5, 5}},
        // Jitter follows the order taken, not the sorted values.
        {{30, 10, 30, 10}, {20, 20, 10, 30}},
        {{10, 10, 30, 30}, {20, 20.0 / 3, 10, 30}},
    };
    for (const auto& c : cases) {
        const IdleLatency got = summarise_idle_latency(c.samples);
        EXPECT_DOUBLE_EQ(got.median_ms, c.expected.median_ms) << c.samples.size();
        EXPECT_DOUBLE_EQ(got.jitter_ms, c.expected.jitter_ms) << c.samples.size();
        EXPECT_DOUBLE_EQ(got.low_ms, c.expected.low_ms);
        EXPECT_DOUBLE_EQ(got.high_ms, c.expected.high_ms);
    }
}

// Counts every quarter second for rates given per whole second (bytes/s).
std::vector<CountedBytes> counts_at_rates(const std::vector<double>& per_second) {
    std::vector<CountedBytes> counts{{0.0, 0}};
    double total = 0;
    for (const double rate : per_second) {
        for (int quarter = 0; quarter < 4; ++quarter) {
            total += rate / 4;
            counts.push_back({counts.back().seconds + 0.25, static_cast<std::uint64_t>(total)});
        }
    }
    return counts;
}

TEST(SettleRule, LastThreeIntervalsWithinTheBand) {
    const double in_band = 1 + SETTLE_BAND * 0.9;
    const double out_of_band = 1 + SETTLE_BAND * 1.2;
    struct Case {
        const char* name;
        std::vector<double> rates;
        std::optional<std::size_t> start;  // count index where the settled span begins
    };
    const Case cases[] = {
        {"steady from the start", {1e6, 1e6, 1e6, 1e6}, 4},
        {"still ramping", {2e6, 5e6, 8e6, 10e6}, std::nullopt},
        {"ramp, then steady", {5e6, 10e6, 10e6, 10e6}, 4},
        {"ramp, not yet three steady", {5e6, 5e6, 10e6, 10e6}, std::nullopt},
        {"spread inside the band", {1e6, 1e6 * in_band, 1e6, 1e6 * (2 - in_band)}, 4},
        {"spread outside the band",
         {1e6, 1e6 * out_of_band, 1e6, 1e6 * (2 - out_of_band)},
         std::nullopt},
        {"a dip in the last second", {1e6, 1e6, 1e6, 0.8e6}, std::nullopt},
        {"too short", {1e6, 1e6}, std::nullopt},
        {"nothing moves", {0, 0, 0, 0}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(settled_span_start(counts_at_rates(c.rates), milliseconds(1'000)), c.start)
            << c.name;
    }
    EXPECT_EQ(settled_span_start({}, milliseconds(1'000)), std::nullopt);
}

TEST(SettleRule, IntervalsRunBetweenTheCountsNearestToTheirEnds) {
    // Counts come a little late, as the loop wakes after its schedule; the
    // last count is on time. Each interval still spans four counts, so the
    // burst in the second before the span stays out of it.
    std::vector<CountedBytes> counts = counts_at_rates({1e6, 3e6, 1e6, 1e6, 1e6});
    for (std::size_t i = 1; i + 1 < counts.size(); ++i) {
        counts[i].seconds += 0.0003;
    }
    EXPECT_EQ(settled_span_start(counts, milliseconds(1'000)), 8u);

    // One count came late (1.6 s instead of 1.25 s): the rates stay exact.
    const std::vector<CountedBytes> uneven{{0.0, 0},         {0.5, 500'000},   {1.0, 1'000'000},
                                           {1.6, 1'600'000}, {2.0, 2'000'000}, {3.0, 3'000'000},
                                           {4.0, 4'000'000}};
    EXPECT_EQ(settled_span_start(uneven, milliseconds(1'000)), 2u);
    // Counts sparser than the intervals give no answer rather than a guess.
    EXPECT_EQ(settled_span_start(uneven, milliseconds(500)), std::nullopt);
}

}  // namespace
}  // namespace site_assessment
