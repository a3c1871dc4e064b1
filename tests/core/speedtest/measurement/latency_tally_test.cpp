// When a server's idle latency probes still qualify it, and what they give.
#include "speedtest/measurement/latency_tally.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace site_assessment {
namespace {

// One probe as record_outcome() takes it. An empty failure means that it went through; a success
// without a time is the warm-up.
struct Outcome {
    std::string failure;
    std::optional<double> round_trip_ms;
};

const Outcome ok{"", std::nullopt};  // a warm-up that went through
Outcome sample(double ms) { return {"", ms}; }
Outcome failed(const char* why) { return {why, std::nullopt}; }

TEST(LatencyTally, AFailedWarmUpDisqualifiesAndTimedFailuresUpToTheAllowance) {
    struct Case {
        const char* name;
        std::vector<Outcome> probes;
        bool qualifies;
        bool finished;
        std::vector<double> samples_ms;
        // Stays set after a later success: the case with one timed failure still reports "timed
        // out" at the end.
        std::string last_failure;
    };
    // Three timed probes, one failure allowed.
    const Case cases[] = {
        {"all went through",
         {ok, sample(20), sample(21), sample(19)},
         true,
         true,
         {20, 21, 19},
         ""},
        {"warm-up failed", {failed("HTTP status 500")}, false, true, {}, "HTTP status 500"},
        {"one timed failure",
         {ok, sample(20), failed("timed out"), sample(19)},
         true,
         true,
         {20, 19},
         "timed out"},
        {"two timed failures",
         {ok, failed("timed out"), failed("reset")},
         false,
         true,
         {},
         "reset"},
        {"half way", {ok, sample(20)}, true, false, {20}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Four outcomes fill this tally, the warm-up and three timed probes. It finishes earlier
        // once it cannot qualify: after a failed warm-up, or at the second timed failure, with one
        // probe still to go.
        LatencyTally tally(3, 1);
        for (const auto& probe : c.probes) {
            // Only the last outcome of a list may finish the tally, so one that stops too soon
            // fails here.
            ASSERT_FALSE(tally.finished());
            tally.record_outcome(probe.failure, probe.round_trip_ms);
        }
        EXPECT_EQ(tally.can_still_qualify(), c.qualifies);
        EXPECT_EQ(tally.finished(), c.finished);
        EXPECT_EQ(tally.samples_ms(), c.samples_ms);
        EXPECT_EQ(tally.last_failure(), c.last_failure);
    }
}

TEST(LatencyTally, MoreProbesAfterTheFirstRoundKeepTheAllowance) {
    LatencyTally tally(2, 1);
    for (const Outcome& probe : {ok, sample(20), failed("timed out")}) {
        tally.record_outcome(probe.failure, probe.round_trip_ms);
    }
    ASSERT_TRUE(tally.finished());
    // Raises the number of timed probes wanted but grants no new failure. The time-out of the
    // first round and the reset of the second add up to two, above the allowance of one, while the
    // samples of both rounds are kept.
    tally.want_more(2);
    EXPECT_FALSE(tally.finished());
    tally.record_outcome("", 18.0);
    tally.record_outcome("reset", std::nullopt);
    EXPECT_FALSE(tally.can_still_qualify());
    EXPECT_EQ(tally.samples_ms(), (std::vector<double>{20, 18}));
}

}  // namespace
}  // namespace site_assessment
