#include "site_assessment_core/presentation.hpp"

#include <gtest/gtest.h>

namespace site_assessment {
namespace {

TestResult dns(const std::string& status, std::optional<double> latency) {
    return TestResult{"DNS", "api.test", std::nullopt, status, status == "resolved", latency, "", status};
}

// Carries no speed results. Tests that set some also reset speed_error, since a speed_error that
// is present selects the unavailable text even when it is empty.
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
    const Case cases[] = {
        {true, true, "resolved", true},  {false, true, "resolved", false},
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
    EXPECT_EQ(dns_detail(dns("resolved", 23.4)), "23.4 ms");
    EXPECT_EQ(dns_detail(dns("resolved", 5.0)), "5.0 ms");
    EXPECT_EQ(dns_detail(dns("resolved", 0.25)), "0.2 ms");  // tie to even
    EXPECT_EQ(dns_detail(dns("failed", 1500.0)), "1500.0 ms");  // a failed lookup shows its time too
    EXPECT_EQ(dns_detail(dns("resolved", std::nullopt)), "--");
}

TEST(RateText, OneDecimalTiesToEven) {
    EXPECT_EQ(rate_text(0.25), "0.2 Mbps");
    EXPECT_EQ(rate_text(1234.56), "1234.6 Mbps");
    EXPECT_EQ(rate_text(0.0), "0.0 Mbps");
}

// The shown upload text and the raw figure differ on purpose, 1.5 against 1.46. An estimate of 0
// cameras is still written out, not left away.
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
    // Only the raw figure changes while the text still says 1.5 Mbps; the jump to 33 and 100
    // cameras shows that the estimate reads the raw one.
    r.speed_results->upload_mbps_raw = 100.0;
    EXPECT_TRUE(capacity_summary_text(r).starts_with(
        "Bandwidth is fine to run:\n33 cameras with Cloud Recording\n100 cameras with Edge"));
}

TEST(CapacitySummaryText, SpeedErrorAfterPrefix) {
    auto r = report(true, true, "resolved");
    r.speed_error = "no server reachable";
    EXPECT_EQ(capacity_summary_text(r), "Speedtest unavailable: no server reachable");
    r.speed_error = "";
    EXPECT_EQ(capacity_summary_text(r), "Speedtest unavailable: ");
}

}  // namespace
}  // namespace site_assessment
