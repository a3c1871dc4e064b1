// The figures derived from raw measurements: idle latency, latency under load,
// the rate series and the settle rules.
#include <gtest/gtest.h>

#include <vector>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/measurement/latency_settling.hpp"
#include "speedtest/measurement/latency_statistics.hpp"
#include "speedtest/measurement/rate_intervals.hpp"
#include "speedtest/measurement/rate_settling.hpp"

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
    // Below the minimum there is no ping and no jitter, rather than a guess.
    for (const std::vector<double>& too_few : {std::vector<double>{}, {20}, {20, 21}}) {
        EXPECT_THROW(summarise_idle_latency(too_few), SpeedtestError) << too_few.size();
    }
}

TEST(LoadedLatency, MedianOverEveryProbeWithTheUnansweredOnesAsLowerBounds) {
    const auto answered = [](double ms) { return LatencySample{ms, false}; };
    const auto unanswered = [](double ms) { return LatencySample{ms, true}; };
    struct Case {
        const char* name;
        std::vector<LatencySample> samples;
        LatencyFigure expected;
    };
    const Case cases[] = {
        {"no probes", {}, {std::nullopt, false, "only 0 probes; at least 3 are needed"}},
        {"one probe", {answered(40)}, {std::nullopt, false, "only 1 probe; at least 3 are needed"}},
        {"two probes, one without an answer",
         {answered(40), unanswered(3000)},
         {std::nullopt, false, "only 2 probes; at least 3 are needed"}},
        {"none censored", {answered(50), answered(30), answered(40)}, {40.0, false, {}}},
        {"all censored",
         {unanswered(3000), unanswered(3000), unanswered(1200)},
         {3000.0, true, {}}},
        // The median falls on the probes that waited: at least the median of the bounds.
        {"half censored",
         {answered(2400), unanswered(3000), answered(2600), unanswered(3000)},
         {2800.0, true, {}}},
        // The one still waiting at the end is ranked above the answers, not
        // at its short wait, so it cannot pull the figure down.
        {"a short wait at the end",
         {answered(40), answered(42), answered(44), answered(46), unanswered(5)},
         {44.0, false, {}}},
        {"censored beyond the middle",
         {answered(40), answered(42), answered(44), unanswered(3000), unanswered(3000)},
         {44.0, false, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(censored_median(c.samples), c.expected) << c.name;
    }
}

TEST(LatencySettleRule, LastProbesFlatAndNoneStillWaitingLonger) {
    const auto answered = [](double ms) { return LatencySample{ms, false}; };
    const auto timed_out = LatencySample{3000, true};
    struct Case {
        const char* name;
        std::vector<LatencySample> finished;
        std::optional<double> waiting_ms;
        std::optional<std::size_t> start;
    };
    const Case cases[] = {
        {"too few", {answered(30), answered(30)}, std::nullopt, std::nullopt},
        {"flat within the floor",
         {answered(500), answered(22), answered(35), answered(28)},
         10.0,
         1},
        {"a queue still filling",
         {answered(400), answered(900), answered(1400)},
         std::nullopt,
         std::nullopt},
        {"flat, but the probe out has waited far longer",
         {answered(1000), answered(1050), answered(1020)},
         1500.0,
         std::nullopt},
        {"every probe timed out", {answered(900), timed_out, timed_out, timed_out}, 200.0, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(latency_settled_run_start(c.finished, c.waiting_ms), c.start) << c.name;
    }
}

TEST(RateIntervals, AStalledClockGivesNoShortIntervalAndNoSpike) {
    RateIntervals intervals(milliseconds(250));
    // 1 MB/s throughout; the loop stalls from 0.5 s to 1.74 s, then catches up
    // with counts a few microseconds apart.
    const std::vector<double> moments{0.25, 0.5, 1.74, 1.740004, 1.740009, 1.75, 2.0, 2.25};
    std::vector<bool> kept;
    for (const double moment : moments) {
        kept.push_back(
            intervals.add({moment, static_cast<std::uint64_t>(moment * 1e6)}).has_value());
    }
    EXPECT_EQ(kept, (std::vector<bool>{true, true, true, false, false, false, true, true}));
    const std::vector<ThroughputSample> samples = intervals.samples();
    ASSERT_EQ(samples.size(), 5u);
    double previous = 0;
    for (const auto& sample : samples) {
        EXPECT_GE(sample.seconds - previous, 0.125) << sample.seconds;
        EXPECT_NEAR(sample.mbps, 8.0, 1e-3) << sample.seconds;
        previous = sample.seconds;
    }
    // The stalled interval is one interval over its real length.
    EXPECT_DOUBLE_EQ(samples[2].seconds, 1.74);
    EXPECT_DOUBLE_EQ(samples[3].seconds, 2.0);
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
