// Loss over a phase's counted window, from its connections' counters: how
// readings add up over connections that come, go and restart, and the
// figures made of the counts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "speedtest/measurement/loss_figure.hpp"
#include "speedtest/measurement/loss_tally.hpp"

namespace site_assessment {
namespace {

TEST(LossTally, CountsOnlyTheWindowSummedOverConnections) {
    struct Step {
        // Socket numbers with their running counters, first what was counted and then what was
        // lossy. The values are totals since the connection began, not steps.
        std::vector<std::pair<std::uint64_t, LossCounters>> readings;
        bool window_opens = false;
        // Sockets closed after this step's readings were taken.
        std::vector<std::uint64_t> closed{};
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        LossCounters window;
    };
    // The tally adds the growth of each socket and takes a first reading in full. In the case of
    // falling counters, 1,000 lies before the window, 5,000 adds 4,000, the fall to 800 starts
    // anew and adds 800, and 1,800 adds 1,000: 5,800 in all, with 40 + 8 + 10 = 58 lossy.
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
                // Comes before forget(), so the last reading of a closing socket still counts.
                // Once forgotten, the number starts from nothing: 3,000 and then 6,000 make 9,000.
                // Without forget(), 6,000 would pass for growth from 4,000 and give only 5,000.
                tally.update(socket, counters);
            }
            for (const std::uint64_t socket : step.closed) {
                tally.forget(socket);
            }
            if (step.window_opens) {
                // Taken after the step's own readings, which therefore belong to the time before
                // the window. The totals never start over; the window is the difference between
                // the end and this copy.
                at_open = tally.totals();
            }
        }
        EXPECT_EQ(counted_between(at_open, tally.totals()), c.window) << c.name;
        EXPECT_TRUE(tally.counted_any()) << c.name;
    }
    // Without a reading there is nothing to judge, which must stay distinct from a connection that
    // lost nothing.
    EXPECT_FALSE(LossTally{}.counted_any());
}

// The ratio is the lossy count over everything sent: 20,000 of 2,000,000 bytes is 0.01. The unit
// shows in the name of the method, and segments per round trip stay empty because this figure does
// not use them.
TEST(LossFigure, SenderCountsWhatItSentAgain) {
    EXPECT_FALSE(sent_loss({0, 0}, SentUnit::bytes)) << "nothing sent is no figure, not 0";

    const auto bytes = sent_loss({2'000'000, 20'000}, SentUnit::bytes);
    ASSERT_TRUE(bytes);
    EXPECT_DOUBLE_EQ(bytes->ratio, 0.01);
    EXPECT_EQ(bytes->counted, 2'000'000U);
    EXPECT_EQ(bytes->lossy, 20'000U);
    EXPECT_EQ(bytes->method, "retransmitted bytes");
    EXPECT_FALSE(bytes->segments_per_round_trip);

    const auto clean = sent_loss({50'000, 0}, SentUnit::segments);
    ASSERT_TRUE(clean);
    EXPECT_EQ(clean->ratio, 0.0);
    EXPECT_EQ(clean->method, "retransmitted segments");

    // 300 of 100 would be a ratio of 3, so it is capped at 1.
    const auto impossible = sent_loss({100, 300}, SentUnit::segments);
    ASSERT_TRUE(impossible);
    EXPECT_EQ(impossible->ratio, 1.0) << "never more than everything";
}

// The share out of order is turned back into a loss by solving the formula below for p: 1 - (1 -
// share)^(1/w). At 1 % loss and 50 segments per round trip about 395,000 of 1,000,000 arrive out
// of order, and the figure must come back to 0.01 and not 0.395.
TEST(LossFigure, ReceiverSetsSegmentsOutOfOrderAgainstARoundTrip) {
    struct Case {
        const char* name;
        LossCounters window;
        double per_round_trip;
        double loss;
    };
    // With loss p and w segments per round trip, 1 - (1 - p)^w arrive out of order.
    const auto out_of_order = [](double p, double w, std::uint64_t segments) {
        return static_cast<std::uint64_t>(
            std::llround((1.0 - std::pow(1.0 - p, w)) * static_cast<double>(segments)));
    };
    const Case cases[] = {
        {"nothing out of order", {100'000, 0}, 40, 0.0},
        {"one segment per round trip: what arrived out of order was lost",
         {100'000, 1'000},
         1,
         0.01},
        {"less than a segment per round trip counts as one", {100'000, 1'000}, 0.2, 0.01},
        {"1 % lost at 50 segments per round trip",
         {1'000'000, out_of_order(0.01, 50, 1'000'000)},
         50,
         0.01},
        {"0.1 % lost at 200 segments per round trip",
         {1'000'000, out_of_order(0.001, 200, 1'000'000)},
         200,
         0.001},
    };
    for (const Case& c : cases) {
        const auto figure = arrival_loss(c.window, c.per_round_trip);
        ASSERT_TRUE(figure) << c.name;
        // One percent of the expected loss leaves room for the counts rounded to whole segments.
        // The small constant keeps a tolerance where the expected loss is 0.
        EXPECT_NEAR(figure->ratio, c.loss, c.loss * 0.01 + 1e-12) << c.name;
        EXPECT_EQ(figure->counted, c.window.counted) << c.name;
        EXPECT_EQ(figure->lossy, c.window.lossy) << c.name;
        EXPECT_EQ(figure->method, "out-of-order segments") << c.name;
        ASSERT_TRUE(figure->segments_per_round_trip) << c.name;
        // The figure carries the value used for the sum, so 0.2 segments per round trip are
        // reported as at least 1.
        EXPECT_GE(*figure->segments_per_round_trip, 1.0) << c.name;
    }
    EXPECT_FALSE(arrival_loss({0, 0}, 10)) << "nothing arrived is no figure, not 0";
    // With a share of 1 the formula would give a loss of 1, although these segments did arrive.
    // The figure has to stay finite and below that.
    const auto all_out_of_order = arrival_loss({1'000, 1'000}, 10);
    ASSERT_TRUE(all_out_of_order);
    EXPECT_LT(all_out_of_order->ratio, 1.0);
    EXPECT_TRUE(std::isfinite(all_out_of_order->ratio));
}

}  // namespace
}  // namespace site_assessment
