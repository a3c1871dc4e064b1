// Whole runs of the real engine with no network at all.
#include <gtest/gtest.h>

#include "offline_namespace.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {
namespace {

class OfflineAssessment : public ::testing::Test {
  protected:
    // A skip raised in SetUp also keeps the test body from running, so a machine that refuses the
    // namespace never sends these checks over its real network.
    void SetUp() override {
        const std::string why = testing::enter_offline_network_namespace();
        if (!why.empty()) {
            GTEST_SKIP() << why;
        }
    }
};

void expect_failed_results(const std::vector<TestResult>& results, const std::string& kind,
                           const std::string& gateway, const std::vector<int>& ports) {
    // A fatal assertion leaves only this helper, not the calling test. It has to come first
    // because ports is indexed by the position in results.
    ASSERT_EQ(results.size(), ports.size()) << kind;
    for (std::size_t i = 0; i < results.size(); ++i) {
        EXPECT_EQ(results[i].kind, kind);
        EXPECT_EQ(results[i].target, gateway);
        EXPECT_EQ(results[i].port, ports[i]);
        EXPECT_EQ(results[i].status, "failed") << results[i].message;
        // This asks whether a latency is present, not whether it is above zero: a failed attempt
        // is timed too.
        EXPECT_TRUE(results[i].latency_ms);
    }
}

TEST_F(OfflineAssessment, NoNetworkStillGivesACompleteReport) {
    struct Case {
        std::string key;
        std::string gateway;
    };
    // The key is matched exactly, so "west" and the empty key both end at the east gateway.
    const Case cases[] = {{"EAST", "tunnel-east.orvantis.cloud"},
                          {"WEST", "tunnel-west.orvantis.cloud"},
                          {"west", "tunnel-east.orvantis.cloud"},
                          {"", "tunnel-east.orvantis.cloud"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("key '" + c.key + "'");
        const AssessmentReport report = run_assessment(c.key);
        EXPECT_FALSE(report.udp_ok);
        expect_failed_results(report.udp_results, "UDP", c.gateway, {1194, 1294});
        EXPECT_FALSE(report.tcp_ok);
        expect_failed_results(report.tcp_results, "TCP", c.gateway, {443, 444});
        // The DNS target stays the same for each key, WEST included.
        EXPECT_EQ(report.dns_result.target, "api-east.orvantis.cloud");
        EXPECT_EQ(report.dns_result.status, "failed");
        EXPECT_FALSE(report.dns_result.port);
        EXPECT_FALSE(report.speed_results);
        // Fatal, because the error is dereferenced below.
        ASSERT_TRUE(report.speed_error);
        if (!speedtest_available()) {
            EXPECT_NE(report.speed_error->find("not installed"), std::string::npos)
                << *report.speed_error;
        } else {
            // Both networks tried, each failure in a few words; the whole story apart.
            EXPECT_EQ(*report.speed_error,
                      "speedtest.net: could not resolve www.speedtest.net; "
                      "Cloudflare: could not resolve speed.cloudflare.com");
            // The two entries are indexed next, in the order tried: speedtest.net first, then
            // Cloudflare. The short speed_error names only the host, while these longer texts keep
            // the address that was asked.
            ASSERT_EQ(report.speed_network_failures.size(), 2u);
            EXPECT_NE(report.speed_network_failures[0].error.find("https://c.speedtest.net/"),
                      std::string::npos);
            EXPECT_NE(report.speed_network_failures[1].error.find("speed.cloudflare.com"),
                      std::string::npos);
        }
    }
}

}  // namespace
}  // namespace site_assessment
