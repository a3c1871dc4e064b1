/*
 * Checks the text and the verdict drawn from test results, without any network. One table passes
 * the same list to average_latency and connectivity_detail: the detail repeats the average until a
 * port has to be named as failed. The DNS verdict is checked apart, on results whose flag or
 * message contradicts their status.
 */
#include "site_assessment_core/records.hpp"

#include <gtest/gtest.h>

namespace site_assessment {
namespace {

// An inconclusive probe has ok set to true here, yet the table expects its port under "Failed
// port", so ok alone does not decide that list.
TestResult probe(std::optional<int> port, const std::string& status,
                 std::optional<double> latency) {
    return TestResult{"UDP", "gw.test", port, status, status != "failed", latency, "", ""};
}

TestResult dns(const std::string& status, const std::string& message = "") {
    return TestResult{"DNS", "api.test", std::nullopt, status, status == "resolved",
                      1.0,   message,    status};
}

struct DetailCase {
    const char* name;
    std::vector<TestResult> results;
    const char* average;
    const char* detail;
};

TEST(ConnectivityDetail, Table) {
    // Failed results count towards the mean: (1.0 + 2.0) / 2 gives 1.5. The mean 15.25 is exact in
    // binary, so it is a true tie and prints as 15.2.
    const DetailCase cases[] = {
        {"reachable and inconclusive",
         {probe(1194, "reachable", 10.0), probe(1294, "inconclusive", 2000.0)},
         "1005.0 ms avg",
         "Failed port: 1294"},
        {"both failed, list order",
         {probe(443, "failed", 1.0), probe(444, "failed", 2.0)},
         "1.5 ms avg",
         "Failed ports: 443, 444"},
        {"mean 15.25 rounds to even",
         {probe(1, "reachable", 10.0), probe(2, "reachable", 20.5)},
         "15.2 ms avg",
         "15.2 ms avg"},
        {"one digit after the point", {probe(1, "reachable", 48.0)}, "48.0 ms avg", "48.0 ms avg"},
        {"empty list", {}, "--", "--"},
        {"no latencies",
         {probe(1, "reachable", std::nullopt), probe(2, "reachable", std::nullopt)},
         "--",
         "--"},
        {"latencies skipped where absent",
         {probe(1, "reachable", std::nullopt), probe(2, "reachable", 3.0)},
         "3.0 ms avg",
         "3.0 ms avg"},
        {"a failed result without a port is not listed",
         {probe(1194, "reachable", 2.0), dns("failed")},
         "1.5 ms avg",
         "1.5 ms avg"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(average_latency(c.results), c.average) << c.name;
        EXPECT_EQ(connectivity_detail(c.results), c.detail) << c.name;
    }
}

TEST(IsDnsPass, DecidedByStatusAlone) {
    EXPECT_TRUE(is_dns_pass(dns("resolved", "OS DNS resolver returned 0 address(es).")));
    EXPECT_FALSE(is_dns_pass(dns("failed")));
    EXPECT_FALSE(is_dns_pass(probe(1194, "reachable", 1.0)));
    // With ok forced to true the status still wins.
    TestResult ok_but_failed = dns("failed");
    ok_but_failed.ok = true;
    EXPECT_FALSE(is_dns_pass(ok_but_failed));
}

}  // namespace
}  // namespace site_assessment
