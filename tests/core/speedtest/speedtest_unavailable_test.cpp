// The engine built without the speed-test client.
#include <gtest/gtest.h>

#include "offline_namespace.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {
namespace {

// ASSERT ends the test at once if a client turns out to be available, so no real speed test is
// started by the call below.
TEST(SpeedtestUnavailable, FailsAtOnceWithTheNotInstalledError) {
    ASSERT_FALSE(speedtest_available());
    try {
        run_public_speedtest();
        // Reached only when the call returns; what the test is about lies in the catch below.
        FAIL() << "the speed test returned";
    } catch (const SpeedtestError& error) {
        EXPECT_NE(std::string(error.what()).find("not installed"), std::string::npos)
            << error.what();
    }
}

TEST(SpeedtestUnavailable, RunStillCompletesWithTheErrorAsSpeedError) {
    const std::string why = testing::enter_offline_network_namespace();
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // A direct call supplies the text, so the last check follows the error's wording instead of
    // repeating it.
    std::string expected;
    try {
        run_public_speedtest();
    } catch (const SpeedtestError& error) {
        expected = error.what();
    }
    const AssessmentReport report = run_assessment("EAST");
    EXPECT_EQ(report.udp_results.size(), 2u);
    EXPECT_EQ(report.tcp_results.size(), 2u);
    EXPECT_EQ(report.dns_result.kind, "DNS");
    // A missing client costs the report its speed figures alone; the UDP, TCP and DNS results are
    // still there.
    EXPECT_FALSE(report.speed_results);
    EXPECT_EQ(report.speed_error, expected);
}

}  // namespace
}  // namespace site_assessment
