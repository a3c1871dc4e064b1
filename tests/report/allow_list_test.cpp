/*
 * Checks the rows that allow_list() derives from an assessment report: the host, the addresses
 * tried and the answer each one shows for this run. The tests start from the udp_filtered sample,
 * where the UDP ports stay silent and the TCP ports answer, and two of them then change the fields
 * they are about. Rows are looked up by their traffic or destination text, so their order is free,
 * except that the speed-test row must come last. The final test follows the same data through
 * run_view() and report_html() to the finished page.
 */
#include "site_assessment_report/allow_list.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "sample_reports.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {
namespace {

const std::string GATEWAY = "tunnel-east.orvantis.cloud";

// The returned reference points into rows, so the caller must keep that vector alive and unchanged
// while using it.
const AllowListRow& row_for(const std::vector<AllowListRow>& rows, const std::string& traffic) {
    const auto row = std::find_if(rows.begin(), rows.end(), [&traffic](const AllowListRow& r) {
        return r.traffic == traffic;
    });
    EXPECT_NE(row, rows.end()) << traffic;
    return *row;
}

TEST(AllowList, TheTunnelRowsShowTheAddressesTriedAndHowThePortsAnswered) {
    struct Case {
        std::string name;
        // Edits a fresh sample report in place before the rows are computed, so no case sees the
        // changes of another.
        std::function<void(AssessmentReport&)> change;
        std::string addresses;
        std::string answer;
    };
    // Turns an edit of one result into an edit of the whole report. Both UDP ports end up alike,
    // which is why the expected answer is a single text without port numbers.
    const auto udp = [](std::function<void(TestResult&)> change) {
        return [change](AssessmentReport& report) {
            report.udp_ok = false;
            for (TestResult& result : report.udp_results) {
                change(result);
            }
        };
    };
    // The third case makes the ports differ, 1194 answered and 1294 silent, so the answer is
    // listed port by port. It also fills families, and the addresses then carry their family:
    // 2001:db8::7 was tried for both ports but is expected once.
    const Case cases[] = {
        {"silent", [](AssessmentReport&) {}, "2001:db8::7, 198.51.100.7", "no answer"},
        {"timed out", udp([](TestResult& result) {
             result.status = "failed";
             result.details = "timeout";
             result.addresses_tried = {"198.51.100.7"};
         }),
         "198.51.100.7", "failed (timeout)"},
        {"one port answered over one family",
         [](AssessmentReport& report) {
             TestResult& first = report.udp_results[0];
             first.status = "reachable";
             first.families = {{AddressFamily::ipv6, "2001:db8::7", "reachable", 12.0},
                               {AddressFamily::ipv4, "198.51.100.7", "inconclusive", std::nullopt}};
             report.udp_results[1].families = {
                 {AddressFamily::ipv6, "2001:db8::7", "inconclusive", std::nullopt}};
         },
         "IPv6 2001:db8::7, IPv4 198.51.100.7", "1194: answered; 1294: no answer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AssessmentReport report = sample_reports::udp_filtered();
        c.change(report);
        const std::vector<AllowListRow> rows = allow_list(report, GATEWAY);
        const AllowListRow& udp_row = row_for(rows, "UDP 1194, 1294");
        EXPECT_EQ(udp_row.host, GATEWAY);
        EXPECT_EQ(udp_row.addresses, c.addresses);
        EXPECT_EQ(udp_row.answer, c.answer);
        // No case touches the TCP results, so this row must stay the same whatever happened to
        // UDP.
        EXPECT_EQ(row_for(rows, "TCP 443, 444").answer, "answered");
    }
}

TEST(AllowList, NamesTheApiHostAndEachSpeedTestNetworkWithThisRunsOutcome) {
    AssessmentReport report = sample_reports::udp_filtered();
    report.speed_results->server_address = "192.0.2.9";
    const std::vector<AllowListRow> rows = allow_list(report, GATEWAY);
    const auto with_destination = [&rows](const std::string& destination) {
        return std::find_if(rows.begin(), rows.end(), [&destination](const AllowListRow& r) {
            return r.destination == destination;
        });
    };
    const auto api = with_destination("API host");
    ASSERT_NE(api, rows.end());
    EXPECT_EQ(api->host, "api-east.orvantis.cloud");
    EXPECT_EQ(api->answer, "resolved");
    // The API host row does not depend on the speed-test client, so it is checked before this
    // point; everything below needs the client.
    if (!speedtest_available()) {
        GTEST_SKIP() << "a build without the speed-test client lists no speed-test network";
    }
    const auto speedtest_net = with_destination("Speed test: speedtest.net");
    ASSERT_NE(speedtest_net, rows.end());
    EXPECT_NE(speedtest_net->host.find("www.speedtest.net"), std::string::npos);
    EXPECT_EQ(speedtest_net->needed_by, "This tool only");
    EXPECT_EQ(speedtest_net->addresses, "IPv4 192.0.2.9");
    EXPECT_EQ(speedtest_net->answer, "measured");
    const auto cloudflare = with_destination("Speed test: Cloudflare");
    ASSERT_NE(cloudflare, rows.end());
    EXPECT_EQ(cloudflare->host, "speed.cloudflare.com");
    // The run already has a measurement from speedtest.net, so the second network's row must say
    // that it was not needed in this run.
    EXPECT_EQ(cloudflare->answer, "not tried");

    report.speed_results.reset();
    report.speed_skipped = true;
    // Without a result, the skip flag is what adds the reason in brackets. back() relies on a
    // speed-test row being the last one.
    EXPECT_EQ(allow_list(report, GATEWAY).back().answer, "not tried (speed test skipped)");
}

TEST(AllowList, TheHtmlReportHoldsTheSectionWithThisRunsAnswers) {
    const ReportContext context{
        "EAST", GATEWAY, {}, "2026-04-21 14:03:12 +02:00", "pc", "0.1.0", FrontEnd::command_line};
    const std::string html = report_html(run_view(sample_reports::udp_filtered(), context, 30.0));
    const auto section = html.find("<h2>What the site's network must allow</h2>");
    ASSERT_NE(section, std::string::npos);
    // The search starts at the heading, so the same cells earlier in the page would not satisfy
    // the check.
    EXPECT_NE(html.find("<td>UDP 1194, 1294</td><td>Cameras</td><td>2001:db8::7, "
                        "198.51.100.7</td><td>no answer</td>",
                        section),
              std::string::npos);
}

}  // namespace
}  // namespace site_assessment::report
