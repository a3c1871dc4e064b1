/*
 * Pins the wording that a report's figures turn into: the verdict, the DNS time, rates, the camera
 * estimate with its warning, and the latency line. Two small builders make a report from the few
 * values a test cares about; the tests then set the speed fields by hand and compare the resulting
 * strings, so a changed space or digit fails. Several inputs sit on a rounding tie or on a limit,
 * and moving them to rounder numbers would lose what they check.
 */
#include "site_assessment_report/presentation.hpp"

#include <gtest/gtest.h>

namespace site_assessment {
namespace {

// The ok flag follows from the status, while the latency is passed through untouched, so a failed
// lookup can still carry a time.
TestResult dns(const std::string& status, std::optional<double> latency) {
    return TestResult{"DNS",   "api.test", std::nullopt, status, status == "resolved",
                      latency, "",         status};
}

// The last member is an error that is present but empty, not an absent one. Tests that want
// results or a skipped speed test must therefore reset speed_error first.
AssessmentReport report(bool udp_ok, bool tcp_ok, const std::string& dns_status) {
    return AssessmentReport{udp_ok, {}, tcp_ok, {}, dns(dns_status, 1.0), std::nullopt, ""};
}

TEST(OverallPass, NeedsAllThreeChecks) {
    struct Case {
        bool udp_ok;
        bool tcp_ok;
        const char* dns_status;
        bool pass;
    };
    // Each check fails alone once, so a verdict that ignored one of the three would be caught.
    const Case cases[] = {
        {true, true, "resolved", true},   {false, true, "resolved", false},
        {true, false, "resolved", false}, {true, true, "failed", false},
        {false, false, "failed", false},
    };
    for (const auto& c : cases) {
        const auto r = report(c.udp_ok, c.tcp_ok, c.dns_status);
        EXPECT_EQ(overall_pass(r), c.pass) << c.udp_ok << c.tcp_ok << c.dns_status;
        EXPECT_EQ(verdict_text(overall_pass(r)), c.pass ? "PASS" : "FAIL");
    }
}

TEST(DnsDetail, LatencyWithOneDecimalOrDashes) {
    // Whole numbers keep their decimal, and 0.25 has an exact binary form, so it is a true tie
    // that goes to the even digit 2.
    EXPECT_EQ(dns_detail(dns("resolved", 23.4)), "23.4 ms");
    EXPECT_EQ(dns_detail(dns("resolved", 5.0)), "5.0 ms");
    EXPECT_EQ(dns_detail(dns("resolved", 0.25)), "0.2 ms");  // tie to even
    EXPECT_EQ(dns_detail(dns("failed", 1500.0)),
              "1500.0 ms");  // a failed lookup shows its time too
    EXPECT_EQ(dns_detail(dns("resolved", std::nullopt)), "--");
}

TEST(RateText, OneDecimalTiesToEven) {
    EXPECT_EQ(rate_text(0.25), "0.2 Mbps");
    // Four digits before the point get no thousands separator.
    EXPECT_EQ(rate_text(1234.56), "1234.6 Mbps");
    EXPECT_EQ(rate_text(0.0), "0.0 Mbps");
}

TEST(CapacitySummaryText, CameraEstimateFromUnroundedUpload) {
    auto r = report(true, true, "resolved");
    r.speed_error.reset();
    r.speed_results = SpeedResults{"12 ms", "50.0 Mbps", "1.5 Mbps", "ACME - Lyon, FR", 1.46};
    EXPECT_EQ(capacity_summary_text(r),
              "Bandwidth is fine to run:\n"
              "0 cameras with Cloud Recording\n"
              "1 cameras with Edge Recording only\n"
              "\n"
              "* Estimate only. Stable bandwidth and average camera usage assumed.");
    // Only the raw figure changes here; the shown text stays "1.5 Mbps". The estimate moving from
    // 0 and 1 cameras to 33 and 100 proves that it reads the raw figure.
    r.speed_results->upload_mbps_raw = 100.0;
    EXPECT_TRUE(capacity_summary_text(r).starts_with(
        "Bandwidth is fine to run:\n33 cameras with Cloud Recording\n100 cameras with Edge"));
}

TEST(CapacitySummaryText, SpeedErrorAfterPrefix) {
    auto r = report(true, true, "resolved");
    r.speed_error = "no server reachable";
    EXPECT_EQ(capacity_summary_text(r), "Speedtest unavailable: no server reachable");
    // An empty error still counts as an error: its presence decides, not its length.
    r.speed_error = "";
    EXPECT_EQ(capacity_summary_text(r), "Speedtest unavailable: ");
    // With neither an error nor results left, the flag alone has to select the text.
    r.speed_error.reset();
    r.speed_skipped = true;
    EXPECT_EQ(capacity_summary_text(r),
              "Speedtest skipped: the link's speed was not measured, so there is no camera "
              "estimate.");
}

TEST(DataUsedText, DecimalMegabytesEachWay) {
    SpeedResults speed{};
    // 312,549,999 bytes divided by 1,000,000 is just under 312.55 and shows as 312.5; with
    // 1,048,576 bytes to the megabyte it would show as 298.1.
    speed.download_bytes = 312'549'999;
    speed.upload_bytes = 0;
    EXPECT_EQ(data_used_text(speed), "312.5 MB down, 0.0 MB up");
}

TEST(CapacitySummaryText, BusyUplinkWarningAboveTheThresholdOnly) {
    struct Case {
        std::optional<double> upload_latency_ms;
        std::optional<double> download_latency_ms;
        const char* warning;  // nullptr: none
    };
    // A latency equal to the threshold gives no warning. 150.1 does and is shown as 150, and 612.5
    // is a tie that goes to the even 612.
    const Case cases[] = {
        {std::nullopt, std::nullopt, nullptr},
        {LOADED_LATENCY_WARNING_MS, std::nullopt, nullptr},
        {150.1, std::nullopt,
         "Live view may lag on this site while the uplink is busy (150 ms under load)."},
        {612.5, 20.0,
         "Live view may lag on this site while the uplink is busy (612 ms under load)."},
        // A busy downlink alone does not slow what the cameras send.
        {40.0, 900.0, nullptr},
    };
    for (const auto& c : cases) {
        auto r = report(true, true, "resolved");
        r.speed_error.reset();
        r.speed_results = SpeedResults{"12 ms", "50.0 Mbps", "1.5 Mbps", "ACME - Lyon, FR", 1.46};
        r.speed_results->upload_latency_ms = c.upload_latency_ms;
        r.speed_results->download_latency_ms = c.download_latency_ms;
        // Uses the same 1.46 as the report's raw upload, so the warning is the only difference, on
        // a line of its own after the estimate.
        const std::string estimate = capacity_lines(camera_capacity_text(1.46));
        EXPECT_EQ(capacity_summary_text(r), c.warning ? estimate + "\n" + c.warning : estimate)
            << c.upload_latency_ms.value_or(-1);
    }
}

TEST(LatencyTexts, WholeMillisecondsAndTheSecondLineOfThePingCard) {
    EXPECT_EQ(milliseconds_text(std::nullopt), "--");
    EXPECT_EQ(milliseconds_text(2.5), "2 ms");
    EXPECT_EQ(milliseconds_text(180.6), "181 ms");

    struct Case {
        std::optional<double> jitter;
        std::optional<double> download;
        std::optional<double> upload;
        const char* detail;
        // Has a default so that rows without a lower bound can leave it out.
        bool upload_at_least = false;
    };
    // One missing loaded latency shows as dashes, two missing drop the whole loaded part, and the
    // dot appears only between two parts that are both there.
    const Case cases[] = {
        {2.4, 45.0, 180.2, "jitter 2 ms \u00b7 loaded 45 / 180 ms"},
        {0.3, std::nullopt, std::nullopt, "jitter 0 ms"},
        {std::nullopt, 45.0, std::nullopt, "loaded 45 / -- ms"},
        {1.0, std::nullopt, 33.0, "jitter 1 ms \u00b7 loaded -- / 33 ms"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
        {1.0, 45.0, 3000.0, "jitter 1 ms \u00b7 loaded 45 / > 3000 ms", true},
    };
    for (const auto& c : cases) {
        SpeedResults speed{"12 ms", "50.0 Mbps", "1.5 Mbps", "ACME - Lyon, FR", 1.46};
        speed.jitter_ms = c.jitter;
        speed.download_latency_ms = c.download;
        speed.upload_latency_ms = c.upload;
        // Marks the upload latency as a lower bound: 3000.0 then reads "> 3000 ms".
        speed.upload_latency_at_least = c.upload_at_least;
        EXPECT_EQ(latency_detail(speed), c.detail);
    }
}

}  // namespace
}  // namespace site_assessment
