// Loss over a phase's counted window, from its connections' counters: how
// readings add up over connections that come, go and restart, and the
// figures made of the counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "speedtest/client/loss_figure.hpp"
#include "speedtest/client/loss_tally.hpp"

namespace site_assessment {
namespace {

TEST(LossTally, CountsOnlyTheWindowSummedOverConnections) {
    // Within a step the readings go in first, then the closed sockets are forgotten, and the
    // opening snapshot comes last, so the opening step's own readings belong to the ramp-up and
    // not to the window.
    struct Step {
        std::vector<std::pair<std::uint64_t, LossCounters>> readings;
        bool window_opens = false;
        std::vector<std::uint64_t> closed{};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        LossCounters window;
    };
    // Readings are running totals per socket, so it is their growth that adds up. Where the count
    // falls, as from 5'000 to 800, the new value counts whole: 4'000 + 800 + 1'000 gives 5'800. A
    // fall in the losses alone, from 12 to 10, is no restart and brings the sum down to 10.
    const Case cases[] = {
        {"no loss",
         {{{{3, {0, 0}}}}, {{{3, {1'000, 0}}}, true}, {{{3, {5'000, 0}}}}, {{{3, {9'000, 0}}}}},
         {8'000, 0}},
        {"steady loss",
         {{{{3, {0, 0}}}}, {{{3, {1'000, 10}}}, true}, {{{3, {5'000, 50}}}}, {{{3, {9'000, 90}}}}},
         {8'000, 80}},
        {"loss only in the ramp-up is left out",
         {{{{3, {0, 0}}}},
          {{{3, {1'000, 200}}}, true},
          {{{3, {5'000, 200}}}},
          {{{3, {9'000, 200}}}}},
         {8'000, 0}},
        {"a connection that ends early keeps what it counted",
         {{{{3, {1'000, 0}}, {4, {1'000, 0}}}, true},
          {{{3, {2'000, 10}}, {4, {1'500, 5}}}},
          {{{3, {3'000, 20}}}}},
         {2'500, 25}},
        {"counters that fall are a new connection under the same socket",
         {{{{3, {1'000, 0}}}, true}, {{{3, {5'000, 40}}}}, {{{3, {800, 8}}}}, {{{3, {1'800, 18}}}}},
         {5'800, 58}},
        {"a segment sent again that had arrived after all comes off",
         {{{{3, {1'000, 0}}}, true}, {{{3, {2'000, 12}}}}, {{{3, {3'000, 10}}}}},
         {2'000, 10}},
        {"a connection not read for a while is not counted twice",
         {{{{3, {1'000, 10}}}, true}, {{}}, {{{3, {2'000, 20}}}}},
         {1'000, 10}},
        {"a connection opened in the window counts from its start",
         {{{{3, {1'000, 0}}}, true}, {{{3, {2'000, 0}}, {5, {500, 5}}}}},
         {1'500, 5}},
        {"a closed socket's number may come back as another connection",
         {{{{3, {1'000, 0}}}, true}, {{{3, {4'000, 0}}}, false, {3}}, {{{3, {6'000, 6}}}}},
         {9'000, 6}},
    };
    for (const Case& c : cases) {
        LossTally tally;
        LossCounters at_open;
        for (const Step& step : c.steps) {
            for (const auto& [socket, counters] : step.readings) {
                tally.update(socket, counters);
            }
            // Without this, 4'000 followed by 6'000 under the same number would pass for growth of
            // 2'000, and the last case would give 5'000 instead of 3'000 + 6'000.
            for (const std::uint64_t socket : step.closed) {
                tally.forget(socket);
            }
            if (step.window_opens) {
                at_open = tally.totals();
            }
        }
        // The window is the difference of two snapshots, so a connection that has gone must stay
        // in the totals: socket 4 still gives its 500 counted and 5 lost.
        EXPECT_EQ(counted_between(at_open, tally.totals()), c.window) << c.name;
        EXPECT_TRUE(tally.counted_any()) << c.name;
    }
    EXPECT_FALSE(LossTally{}.counted_any());
}

TEST(LossFigure, TheShareOfTheCountsThatShowedALoss) {
    // With nothing counted there is nothing to divide by, so the result is empty, not a ratio of
    // 0.
    EXPECT_FALSE(loss_figure({0, 0}, RETRANSMITTED_SEGMENTS)) << "nothing counted is no figure";

    const auto lossy = loss_figure({200'000, 2'000}, RETRANSMITTED_SEGMENTS);
    ASSERT_TRUE(lossy);
    EXPECT_DOUBLE_EQ(lossy->ratio, 0.01);
    EXPECT_EQ(lossy->counted, 200'000U);
    EXPECT_EQ(lossy->lossy, 2'000U);
    EXPECT_EQ(lossy->method, "retransmitted segments");

    const auto clean = loss_figure({50'000, 0}, GAPS_IN_ARRIVAL);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->ratio, 0.0) << "counted and clean is 0, unlike not counted";
    EXPECT_EQ(clean->method, "gaps in arrival");

    // 300 out of 100 would be a ratio of 3; it is held at 1.
    const auto impossible = loss_figure({100, 300}, RETRANSMITTED_BYTES);
    ASSERT_TRUE(impossible);
    EXPECT_EQ(impossible->ratio, 1.0) << "never more than everything";
}

}  // namespace
}  // namespace site_assessment
