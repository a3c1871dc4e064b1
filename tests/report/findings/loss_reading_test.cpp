// What a loss figure means: whether the queue had filled, the texts every
// format shows, and the finding.
#include "site_assessment_report/loss_reading.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace site_assessment {
namespace {

// Checks how packet loss figures are read: whether the latency under load shows a full queue, how
// the loss is worded, and when it becomes a finding. The two figure builders stand for the two
// ways of counting, and measured() places their results in a speed test with chosen latencies.
// Loss in a direction whose queue had filled is still shown but raises no finding, so the
// latencies passed to measured() decide a case as much as the ratios do.
LossFigure sent_again(double ratio) {
    return LossFigure{ratio, 1'000'000, static_cast<std::uint64_t>(ratio * 1e6),
                      "retransmitted segments"};
}

// The count follows from the ratio, so 0.008 gives 640 of 80,000. The method string matters as
// well: it is what the texts turn into "gaps in what arrived".
LossFigure out_of_order(double ratio) {
    return LossFigure{ratio, 80'000, static_cast<std::uint64_t>(ratio * 80'000), "gaps in arrival"};
}

// The default latencies rise by 4 ms down and 6 ms up from an idle 20 ms, too little to count as a
// full queue. A case that passes just loss figures therefore tests loss of the link itself.
SpeedResults measured(std::optional<LossFigure> down, std::optional<LossFigure> up,
                      std::optional<double> idle_ms = 20.0,
                      std::optional<double> loaded_down_ms = 24.0,
                      std::optional<double> loaded_up_ms = 26.0) {
    SpeedResults speed{"20 ms", "94.2 Mbps", "42.5 Mbps", "ACME - Lyon, FR", 42.5};
    speed.ping_ms_raw = idle_ms;
    speed.download_latency_ms = loaded_down_ms;
    speed.upload_latency_ms = loaded_up_ms;
    speed.download_loss = std::move(down);
    speed.upload_loss = std::move(up);
    return speed;
}

TEST(LossReading, TheQueueHasFilledWhenTheLoadedLatencyRosePastTheMargin) {
    struct Case {
        std::optional<double> idle;
        std::optional<double> loaded;
        bool filled;
    };
    // The pairs close in on the margin from both sides: at 20 ms idle it lies between a rise of 9
    // and 11 ms, at 100 ms between 24 and 26 ms, so it grows with the idle latency. With either
    // value missing the answer is false, however high the other is.
    const Case cases[] = {
        {20.0, 29.0, false},  {20.0, 31.0, true},           {100.0, 124.0, false},
        {100.0, 126.0, true}, {std::nullopt, 500.0, false}, {20.0, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(queue_filled(c.idle, c.loaded), c.filled)
            << c.idle.value_or(-1) << " / " << c.loaded.value_or(-1);
    }
}

TEST(LossReading, FindingWhenTheLinkItselfLosesPackets) {
    struct Case {
        const char* name;
        SpeedResults speed;
        std::string text;  // the figures as shown
        // Empty means that no finding may be raised, even when the text shows a loss.
        std::optional<Severity> severity;
        std::vector<std::string> says{};
    };
    // The ratios sit around the limits: 0.5 % raises nothing, 0.8 % and 1.2 % bring a warning, 3 %
    // an error. The queue is judged per direction: with 22 ms down and 80 ms up against 20 ms
    // idle, the upload's 5 % is marked as queue full, while the download's 3 % still gives the
    // error.
    const Case cases[] = {
        {"not counted: no figure, and no finding", measured(std::nullopt, std::nullopt), "--",
         std::nullopt},
        {"a clean link", measured(sent_again(0), sent_again(0)), "0.00 % down \u00b7 0.00 % up",
         std::nullopt},
        {"at the threshold: nothing yet", measured(std::nullopt, sent_again(0.005)),
         "-- down \u00b7 0.50 % up", std::nullopt},
        {"the upload loses 1.2 %",
         measured(std::nullopt, sent_again(0.012)),
         "-- down \u00b7 1.20 % up",
         Severity::warning,
         {"1.20 % of the upload (segments sent again)", "while the latency stayed near idle",
          "many streams together, not for one camera's stream"}},
        {"above 2 %: an error",
         measured(sent_again(0), sent_again(0.031)),
         "0.00 % down \u00b7 3.10 % up",
         Severity::error,
         {"3.10 % of the upload"}},
        {"both directions in one finding",
         measured(out_of_order(0.008), sent_again(0.011)),
         "0.80 % down \u00b7 1.10 % up",
         Severity::warning,
         {"0.80 % of the download (gaps in what arrived) and 1.10 % of the upload"}},
        {"loss while the queue was full is left to the queue",
         measured(std::nullopt, sent_again(0.05), 20.0, 24.0, 80.0),
         "-- down \u00b7 5.00 % up (queue full)", std::nullopt},
        {"the queue of one direction does not excuse the other",
         measured(out_of_order(0.03), sent_again(0.05), 20.0, 22.0, 80.0),
         "3.00 % down \u00b7 5.00 % up (queue full)",
         Severity::error,
         {"3.00 % of the download", "near idle"}},
        {"no latency under load: the loss is the link's, without a word on latency",
         measured(std::nullopt, sent_again(0.012), 20.0, std::nullopt, std::nullopt),
         "-- down \u00b7 1.20 % up",
         Severity::warning,
         {"of the upload (segments sent again)."}},
    };
    for (const Case& c : cases) {
        // Checked before the finding, so that cases without one have their wording tested too.
        EXPECT_EQ(loss_text(c.speed), c.text) << c.name;
        const auto finding = loss_finding(c.speed);
        // Compares presence on both sides, so an unexpected finding fails just like a missing one,
        // and the severity can be dereferenced further down.
        ASSERT_EQ(finding.has_value(), c.severity.has_value()) << c.name;
        if (!finding) {
            continue;
        }
        EXPECT_EQ(finding->check, Check::speed_test) << c.name;
        EXPECT_EQ(finding->severity, *c.severity) << c.name;
        for (const std::string& part : c.says) {
            EXPECT_NE(finding->text.find(part), std::string::npos)
                << c.name << ": " << part << "\n in: " << finding->text;
        }
        // Reads the upload figure without asking whether there is one, so a case that expects a
        // finding has to supply it, as those above do.
        if (c.speed.upload_loss->ratio <= LOSS_WARNING_RATIO) {
            EXPECT_EQ(finding->text.find("upload"), std::string::npos) << c.name;
        }
        EXPECT_EQ(finding->next_step,
                  "Ask for the link to be checked: the line, the Wi-Fi and the router; then run "
                  "the assessment again.")
            << c.name;
    }
}

TEST(LossReading, SaysHowEachDirectionWasCounted) {
    EXPECT_EQ(loss_method_text(measured(out_of_order(0.001), sent_again(0.002))),
              "down: gaps in what arrived, up: segments sent again");
    // Without a download figure, that direction drops out of the text altogether. The method is
    // replaced after building, since the builders do not produce this third way of counting.
    SpeedResults windows = measured(std::nullopt, sent_again(0.002));
    windows.upload_loss->method = "retransmitted bytes";
    EXPECT_EQ(loss_method_text(windows), "up: bytes sent again");
    EXPECT_EQ(loss_method_text(measured(std::nullopt, std::nullopt)), "");
    EXPECT_EQ(loss_detail(sent_again(0.0123)), "loss 1.23 %");
    EXPECT_EQ(loss_detail(std::nullopt), "");
}

TEST(LossReading, TheWiFiRadioCanBeNamedAsTheLikelyPlace) {
    // The second argument takes the place of the usual list of things to check, between "checked:"
    // and the semicolon; the rest of the advice stays the same.
    const auto finding =
        loss_finding(measured(std::nullopt, sent_again(0.012)), "the Wi-Fi radio first");
    ASSERT_TRUE(finding);
    EXPECT_EQ(finding->next_step,
              "Ask for the link to be checked: the Wi-Fi radio first; then run the assessment "
              "again.");
}

}  // namespace
}  // namespace site_assessment
