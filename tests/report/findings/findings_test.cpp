/*
 * Checks how a report is turned into findings, meaning what went wrong, how severe it is and what
 * to do next, and how a common network cause is recognised. Most tests take passing_report(),
 * which yields no findings, break one thing in it and compare what findings() returns, so whatever
 * appears comes from that one change. The tables hold a change and the expected wording; the loops
 * below them apply it to a new report. Order matters in the results: UDP comes before TCP and DNS,
 * the rounding warning comes last, and a network cause comes first with the others pointing to it.
 */
#include "site_assessment_report/findings.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {
namespace {

const std::string GATEWAY = "tunnel-east.orvantis.cloud";
// The order is the one the expected texts use when they list both addresses, so swapping the two
// would break those comparisons.
const std::vector<std::string> BOTH_ADDRESSES{"198.51.100.7", "2001:db8::7"};

// Builds one port's result at the gateway, with the ok flag derived from the status. Two statuses
// without a tunnel reply, inconclusive and connected-no-openvpn-response, still count as ok. A
// silent port therefore has ok set, and the tests set udp_ok or tcp_ok to false themselves to mark
// the suite as failed.
TestResult probe(const std::string& kind, int port, const std::string& status,
                 const std::string& message, const std::string& details,
                 std::vector<std::string> addresses) {
    const bool ok = status == "reachable" || status == "inconclusive" ||
                    status == "connected-no-openvpn-response";
    return TestResult{
        kind, GATEWAY, port, status, ok, 10.0, message, details, std::move(addresses)};
}

TestResult reachable(const std::string& kind, int port) {
    return probe(kind, port, "reachable", kind + " probe received server-reset.", "bytes=26",
                 {"198.51.100.7"});
}

// The baseline in which nothing is wrong. The upload of 21.04 Mbps gives 7.01 cameras at 3.0 Mbps
// and 21.04 at 1.0 Mbps; both round down, so neither the slow-upload error nor the rounding
// warning arises. Port order matters too: 1194 and 443 sit at index 0, 1294 and 444 at index 1,
// and the probe table test replaces results by these positions.
AssessmentReport passing_report() {
    return AssessmentReport{
        true,
        {reachable("UDP", 1194), reachable("UDP", 1294)},
        true,
        {reachable("TCP", 443), reachable("TCP", 444)},
        TestResult{"DNS", "api-east.orvantis.cloud", std::nullopt, "resolved", true, 2.0,
                   "OS DNS resolver returned 1 address(es).", "resolved"},
        SpeedResults{"12 ms", "93.4 Mbps", "21.0 Mbps", "ACME - Lyon, FR", 21.04},
        std::nullopt};
}

TEST(Findings, NoneWhenEveryCheckPassesAndTheUploadCarriesACamera) {
    EXPECT_TRUE(findings(passing_report(), FrontEnd::command_line).empty());
    AssessmentReport report = passing_report();
    // The boundary value itself: the upload must be below the limit, not equal to it, to count as
    // too slow.
    report.speed_results->upload_mbps_raw = CLOUD_MBPS_PER_CAMERA;
    EXPECT_TRUE(findings(report, FrontEnd::command_line).empty())
        << "exactly one camera's worth is enough";
}

TEST(Findings, SilentUdpPortsShareOneFindingWithEveryAddressTried) {
    AssessmentReport report = passing_report();
    report.udp_ok = false;
    report.udp_results = {
        probe("UDP", 1194, "inconclusive", "UDP probe sent with no reply before timeout.",
              "probe=18", {"198.51.100.7"}),
        probe("UDP", 1294, "inconclusive", "UDP probe sent with no reply before timeout.",
              "probe=18", BOTH_ADDRESSES)};
    const std::vector<Finding> all = findings(report, FrontEnd::command_line);
    ASSERT_EQ(all.size(), 1U);
    // Compares the whole finding, so check, severity and both texts are pinned. The ports are
    // joined with "or" in the text and with "and" in the next step.
    EXPECT_EQ(all[0], (Finding{Check::udp_suite, Severity::error,
                               "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud "
                               "(198.51.100.7, 2001:db8::7). Outbound UDP to these ports is "
                               "probably blocked.",
                               "Ask the site's IT to allow outbound UDP 1194 and 1294 to these "
                               "addresses."}));
}

// One failed port of a suite, and what its finding must say.
struct ProbeCase {
    const char* name;
    TestResult result;
    // Fragments that must all occur in the text, in any order; the wording between them may change
    // freely.
    std::vector<std::string> in_text;
    // The one fragment that tells this remedy from the others, such as allowing a port or removing
    // a proxy.
    std::string in_next_step;
};

TEST(Findings, EveryProbeStatusAndErrorKindIsExplained) {
    const std::vector<std::string> one{"198.51.100.7"};
    // The status picks the explanation first, and for failed results the details word, such as
    // refused, timeout or reset, picks it further. Where the reason is quoted in brackets, it is
    // the part of the message after the first words: "UDP probe failed: Network is unreachable"
    // gives "(Network is unreachable)". The cases also vary the number of addresses, because the
    // next step says "this address" for one and "these addresses" for two.
    const std::vector<ProbeCase> cases{
        {"UDP silent",
         probe("UDP", 1294, "inconclusive", "", "probe=18", one),
         {"No answer on UDP 1294 from tunnel-east.orvantis.cloud (198.51.100.7)", "this port"},
         "allow outbound UDP 1294 to this address"},
        {"UDP answered wrongly",
         probe("UDP", 1194, "unexpected-response",
               "UDP socket returned non-OpenVPN data (opcode-7).", "bytes=18", one),
         {"UDP 1194 at tunnel-east.orvantis.cloud (198.51.100.7) answered", "not as the gateway"},
         "pass unchanged"},
        {"UDP refused",
         probe("UDP", 1194, "failed", "UDP probe failed: Connection refused", "refused",
               BOTH_ADDRESSES),
         {"UDP 1194 to tunnel-east.orvantis.cloud (198.51.100.7, 2001:db8::7) was refused"},
         "allow outbound UDP 1194 to these addresses"},
        {"TCP silent after connecting",
         probe("TCP", 443, "connected-no-openvpn-response",
               "TCP probe sent with no protocol response.", "probe=18", one),
         {"TCP 443 to tunnel-east.orvantis.cloud (198.51.100.7) connected",
          "no tunnel handshake reply", "a proxy or an inspecting firewall"},
         "without a proxy or inspection"},
        {"TCP closed at once",
         probe("TCP", 444, "unexpected-response",
               "TCP socket returned non-OpenVPN data (short-response).", "bytes=0", one),
         {"closed at once without a reply", "a proxy or an inspecting firewall"},
         "without a proxy or inspection"},
        {"TCP answered wrongly",
         probe("TCP", 443, "unexpected-response",
               "TCP socket returned non-OpenVPN data (opcode-1).", "bytes=16", one),
         {"answered, but not with the tunnel handshake"},
         "without a proxy or inspection"},
        {"TCP refused",
         probe("TCP", 443, "failed", "TCP connection failed: Connection refused", "refused", one),
         {"TCP 443 to tunnel-east.orvantis.cloud (198.51.100.7) was refused"},
         "allow outbound TCP 443 to this address"},
        {"TCP timed out",
         probe("TCP", 444, "failed", "TCP connection failed: Connection timed out", "timeout",
               BOTH_ADDRESSES),
         {"timed out", "probably dropped by a firewall"},
         "allow outbound TCP 444 to these addresses"},
        {"TCP reset",
         probe("TCP", 443, "failed", "TCP connection failed: Connection reset by peer", "reset",
               one),
         {"was reset", "proxy"},
         "without a proxy or inspection"},
        {"no route",
         probe("UDP", 1194, "failed", "UDP probe failed: Network is unreachable", "unreachable",
               {"2001:db8::7"}),
         {"no route to tunnel-east.orvantis.cloud (2001:db8::7)", "(Network is unreachable)"},
         "default gateway"},
        {"resolver failed",
         probe("TCP", 443, "failed", "TCP connection failed: Name or service not known", "resolver",
               {}),
         {"Looking up tunnel-east.orvantis.cloud failed (Name or service not known)",
          "TCP 443 could not be tested"},
         "DNS"},
        {"no address records",
         probe("UDP", 1194, "failed", "UDP probe failed: No address records resolved.", "noaddress",
               {}),
         {"tunnel-east.orvantis.cloud resolved without any address"},
         "DNS server or filter"},
        {"system error",
         probe("TCP", 443, "failed",
               "TCP connection failed: Address family not supported by protocol", "system", one),
         {"could not be tested (Address family not supported by protocol)"},
         "Run the assessment again"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssessmentReport report = passing_report();
        const bool udp = c.result.kind == "UDP";
        // This has to be a reference, since the assignment below must change the report itself and
        // not a copy of the vector.
        auto& results = udp ? report.udp_results : report.tcp_results;
        (udp ? report.udp_ok : report.tcp_ok) = false;
        // Replaces the port's own slot and leaves its neighbour reachable. For 1294 the index is
        // 1, so 1194 still answers and must not be named. That is why exactly one finding is
        // expected afterwards.
        results[c.result.port == 1194 || c.result.port == 443 ? 0 : 1] = c.result;

        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        ASSERT_EQ(all.size(), 1U);
        EXPECT_EQ(all[0].check, udp ? Check::udp_suite : Check::tcp_suite);
        EXPECT_EQ(all[0].severity, Severity::error);
        for (const auto& part : c.in_text) {
            EXPECT_NE(all[0].text.find(part), std::string::npos) << all[0].text;
        }
        EXPECT_NE(all[0].next_step.find(c.in_next_step), std::string::npos) << all[0].next_step;
        // Both texts must be complete sentences, also when they end in a quoted reason or an
        // address.
        EXPECT_EQ(all[0].text.back(), '.');
        EXPECT_EQ(all[0].next_step.back(), '.');
    }
}

TEST(Findings, PortsThatFailedDifferentlyGetOneFindingEach) {
    AssessmentReport report = passing_report();
    report.tcp_ok = false;
    // Same suite and same address, but different outcomes: 443 connects without a handshake reply
    // and 444 times out. Their remedies differ, so they must not be merged as two silent ports
    // are.
    report.tcp_results = {
        probe("TCP", 443, "connected-no-openvpn-response", "", "probe=18", {"198.51.100.7"}),
        probe("TCP", 444, "failed", "TCP connection failed: Connection timed out", "timeout",
              {"198.51.100.7"})};
    const std::vector<Finding> all = findings(report, FrontEnd::command_line);
    ASSERT_EQ(all.size(), 2U);
    EXPECT_NE(all[0].text.find("TCP 443 to"), std::string::npos) << all[0].text;
    EXPECT_NE(all[1].text.find("TCP 444 to"), std::string::npos) << all[1].text;
    // Both findings belong to the TCP suite, so the filter must return them all in their original
    // order, and nothing for UDP.
    EXPECT_EQ(findings_of(all, Check::tcp_suite), all);
    EXPECT_TRUE(findings_of(all, Check::udp_suite).empty());
}

TEST(Findings, BrokenDnsSaysConnectivityCouldNotBeJudgedOnlyWhenNothingResolved) {
    AssessmentReport report = passing_report();
    // Just the API host's lookup fails here, while the tunnel ports keep their answers.
    // Connectivity was therefore judged, and the exact comparison below makes sure the closing
    // sentence about it is absent.
    report.dns_result = TestResult{"DNS",
                                   "api-east.orvantis.cloud",
                                   std::nullopt,
                                   "failed",
                                   false,
                                   5.0,
                                   "DNS lookup failed: Temporary failure in name resolution",
                                   "resolver"};
    const std::vector<Finding> api_only = findings(report, FrontEnd::command_line);
    ASSERT_EQ(api_only.size(), 1U);
    EXPECT_EQ(api_only[0].check, Check::dns_test);
    EXPECT_EQ(api_only[0].text,
              "The computer's DNS does not work: looking up api-east.orvantis.cloud failed "
              "(Temporary failure in name resolution).");
    EXPECT_NE(api_only[0].next_step.find("DNS server settings"), std::string::npos);

    report.udp_ok = report.tcp_ok = false;
    // The list holds pointers so that the loop changes the report's own vectors; a list of the
    // vectors themselves would hold copies.
    for (auto* results : {&report.udp_results, &report.tcp_results}) {
        for (TestResult& result : *results) {
            // probe() builds a complete new result before the assignment, so it can read kind and
            // port from the result being replaced. The address list is empty because a name that
            // did not resolve leaves nothing to try.
            result = probe(result.kind, *result.port, "failed",
                           result.kind + " failed: Temporary failure in name resolution",
                           "resolver", {});
        }
    }
    const std::vector<Finding> nothing_resolved = findings(report, FrontEnd::command_line);
    // The index used next depends on this count and on the order UDP, TCP, DNS, so the test stops
    // here if the count is wrong.
    ASSERT_EQ(nothing_resolved.size(), 3U) << "UDP, TCP and DNS";
    EXPECT_TRUE(nothing_resolved[2].text.ends_with(" Connectivity could not be judged."));
}

TEST(Findings, SpeedTestProblems) {
    struct Case {
        const char* name;
        // Applied to a new passing report. The edits differ in whether they remove the
        // measurement, which separates a failed or skipped test from one that measured something
        // worth a warning.
        std::function<void(AssessmentReport&)> change;
        Severity severity;
        std::string text;
        std::string in_next_step;
    };
    // Removes the measurement and leaves just an error text, with no cause for each network. The
    // finding then quotes the error and falls back to the general guess of blocked HTTPS. The
    // inner lambda copies the text because it runs after this call has returned.
    const auto failed_with = [](std::string error) {
        return [error](AssessmentReport& report) {
            report.speed_results.reset();
            report.speed_error = error;
        };
    };
    // Adds one failure entry for each cause, with a fixed error text. In the cases below, two
    // lookups give the DNS explanation, a lookup and a route give the missing route, and a lookup
    // with an empty cause gives no specific explanation, because one unknown cause is enough to
    // fall back to the general guess.
    const auto failed_by = [](std::vector<std::string> causes) {
        return [causes](AssessmentReport& report) {
            report.speed_results.reset();
            report.speed_error = "speedtest.net: it failed; Cloudflare: it failed";
            for (const std::string& cause : causes) {
                report.speed_network_failures.push_back({"Cloudflare", "it failed", cause});
            }
        };
    };
    // Leaves the measurement in place. Used alone it is a test measured through a proxy; after
    // failed_by it is a test that failed through one, where the proxy is named in place of the
    // guess that HTTPS is blocked.
    const auto through_proxy = [](AssessmentReport& report) {
        report.speedtest_proxy = EnvironmentProxy{"HTTPS_PROXY", "http://192.0.2.3:3128"};
    };
    // Sets the exact number and the displayed text separately, because they can disagree about the
    // limit. With 2.96 shown as "3.0 Mbps", a finding built from the text would say that 3.0 is
    // below 3.0; the expected text takes the exact number with two decimals.
    const auto upload = [](double mbps, std::string text) {
        return [mbps, text](AssessmentReport& report) {
            report.speed_results->upload_mbps_raw = mbps;
            report.speed_results->upload = text;
        };
    };
    const Case cases[] = {
        {"failed on every network",
         failed_with("speedtest.net: Could not get a list of speed-test servers; Cloudflare: "
                     "Download failed: HTTP status 403"),
         Severity::warning,
         "The speed test could not measure the link: speedtest.net: Could not get a list of "
         "speed-test servers; Cloudflare: Download failed: HTTP status 403. Outbound HTTPS to "
         "public speed-test services is probably blocked or filtered.",
         "web filter or proxy"},
        {"failed without a reason", failed_with(""), Severity::warning,
         "The speed test could not measure the link. Outbound HTTPS to public speed-test "
         "services is probably blocked or filtered.",
         "web filter or proxy"},
        {"names did not resolve", failed_by({"lookup", "lookup"}), Severity::warning,
         "The speed test could not measure the link (speedtest.net: it failed; Cloudflare: it "
         "failed): the speed-test services' names did not resolve.",
         "DNS resolves public names"},
        {"no route", failed_by({"lookup", "route"}), Severity::warning,
         "The speed test could not measure the link (speedtest.net: it failed; Cloudflare: it "
         "failed): this computer has no route to the speed-test services.",
         "default gateway"},
        {"certificates not the services'", failed_by({"certificate", "certificate"}),
         Severity::warning,
         "The speed test could not measure the link (speedtest.net: it failed; Cloudflare: it "
         "failed): the speed-test services showed certificates that are not theirs, so something "
         "on the way intercepts HTTPS.",
         "inspects HTTPS"},
        {"one cause unknown", failed_by({"lookup", ""}), Severity::warning,
         "The speed test could not measure the link: speedtest.net: it failed; Cloudflare: it "
         "failed. Outbound HTTPS to public speed-test services is probably blocked or filtered.",
         "web filter or proxy"},
        {"failed through a proxy",
         [&](AssessmentReport& report) {
             failed_by({"", ""})(report);
             through_proxy(report);
         },
         Severity::warning,
         "The speed test could not measure the link (speedtest.net: it failed; Cloudflare: it "
         "failed), going through the proxy http://192.0.2.3:3128 that HTTPS_PROXY names.",
         "--proxy none"},
        {"measured through a proxy", through_proxy, Severity::warning,
         "The speed test went through the proxy http://192.0.2.3:3128 that HTTPS_PROXY names, so "
         "it measured the path through the proxy; the cameras' tunnel goes direct, over UDP or "
         "TCP.",
         "--proxy none to measure the direct path"},
        {"no client in this build", failed_with(std::string(SPEEDTEST_NOT_INSTALLED)),
         Severity::warning,
         "This build has no speed-test client, so the link's speed was not measured.",
         "Install the package"},
        {"skipped on purpose",
         [](AssessmentReport& report) {
             report.speed_results.reset();
             report.speed_skipped = true;
         },
         Severity::warning, "The speed test was skipped, so the link's speed was not measured.",
         "Run the assessment with the speed test"},
        {"too slow for a cloud camera", upload(2.96, "3.0 Mbps"), Severity::error,
         "The measured upload, 2.96 Mbps, is below the 3.0 Mbps that one camera with cloud "
         "recording needs.",
         "edge recording only (1.0 Mbps each)"},
        {"too slow for any camera", upload(0.4, "0.4 Mbps"), Severity::error,
         "The measured upload, 0.40 Mbps, is below the 3.0 Mbps that one camera with cloud "
         "recording needs. It is even below the 1.0 Mbps of one camera with edge recording "
         "only.",
         "more upload bandwidth before installing cameras"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssessmentReport report = passing_report();
        c.change(report);
        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        // The loop below starts at begin() + 1, which is valid only when there is at least one
        // finding.
        ASSERT_FALSE(all.empty());
        // A slow upload can bring a second finding. At 2.96 Mbps the estimate rounds 0.99 cloud
        // cameras up to 1 and 2.96 edge cameras up to 3, so the rounding warning follows; at 0.4
        // Mbps both round to 0 and nothing follows.
        for (const Finding& other : std::vector<Finding>(all.begin() + 1, all.end())) {
            EXPECT_NE(other.text.find("is rounded up"), std::string::npos)
                << "only the rounding warning may follow: " << other.text;
        }
        EXPECT_EQ(all[0].check, Check::speed_test);
        EXPECT_EQ(all[0].severity, c.severity);
        EXPECT_EQ(all[0].text, c.text);
        EXPECT_NE(all[0].next_step.find(c.in_next_step), std::string::npos) << all[0].next_step;
    }
}

// The way past the environment's proxy is the one the front end offers: an
// option on the command line, the environment for the window, which has none.
TEST(Findings, TheWayPastAProxyIsTheFrontEndsOwn) {
    struct Case {
        const char* name;
        // True removes the measurement and sets an error; false keeps the baseline's measurement,
        // so the finding is about what was measured rather than about a failure.
        bool speed_failed;
        FrontEnd front_end;
        std::string next_step;
    };
    // The shared end of both failed cases. The measured cases lack it, since there a number of
    // cameras can be estimated.
    const std::string unknown = "until then the number of cameras the link carries is unknown.";
    const Case cases[] = {
        {"failed, command line", true, FrontEnd::command_line,
         "Check that the proxy lets HTTPS to public speed-test services through, or run the "
         "assessment again with --proxy none to measure the direct path; " +
             unknown},
        {"failed, window", true, FrontEnd::window,
         "Check that the proxy lets HTTPS to public speed-test services through, or start the "
         "tool again without HTTPS_PROXY in its environment to measure the direct path; " +
             unknown},
        {"measured, command line", false, FrontEnd::command_line,
         "Run the assessment again with --proxy none to measure the direct path the cameras "
         "take."},
        {"measured, window", false, FrontEnd::window,
         "Start the tool again without HTTPS_PROXY in its environment to measure the direct "
         "path the cameras take."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AssessmentReport report = passing_report();
        // The variable's name matters as well as the address: the window's advice repeats it,
        // telling the user which variable to leave out.
        report.speedtest_proxy = EnvironmentProxy{"HTTPS_PROXY", "http://192.0.2.3:3128"};
        if (c.speed_failed) {
            report.speed_results.reset();
            report.speed_error = "speedtest.net: it failed";
        }
        const std::vector<Finding> all = findings(report, c.front_end);
        // The proxy must be part of the one speed-test finding, not a second finding beside it.
        ASSERT_EQ(all.size(), 1U);
        EXPECT_EQ(all[0].next_step, c.next_step);
    }
}

// The tile rounds to the nearest camera; the findings must not let it promise
// more than the upload carries, nor contradict it.
TEST(Findings, CameraEstimateRoundedUpIsQualifiedByAWarning) {
    // An upload and what must follow from it. The tile divides by 3.0 Mbps for cloud recording and
    // by 1.0 Mbps for edge recording and rounds to the nearest whole camera, while the warning
    // states the number that really fits, rounded down.
    struct Case {
        double upload_mbps;
        std::string tile_cloud;
        std::string tile_edge;
        // Expects the error about a slow upload, which is independent of the rounding warning: 1.4
        // Mbps gives just the error, 4.6 just the warning and 2.9 both.
        bool below_one_cloud_camera;
        std::string rounding;  // empty: no rounding warning
    };
    // At 4.6 Mbps the cloud estimate is 1.53, shown as 2 while 1 fits, and the edge estimate is
    // 4.6, shown as 5 while 4 fit, so the warning names both. At 41.4 Mbps the cloud estimate of
    // 13.8 becomes 14, but the edge estimate of 41.4 becomes 41, which does fit, so edge recording
    // is left out. At 1.4 and 3.0 nothing is rounded up and no warning is due.
    const Case cases[] = {
        {1.4, "0", "1", true, ""},
        {1.6, "1", "2", true,
         "The estimate of 1 camera with cloud recording and 2 with edge recording is rounded "
         "up; 1.6 Mbps carries 0 at 3.0 Mbps each and 1 at 1.0 Mbps each."},
        {2.9, "1", "3", true,
         "The estimate of 1 camera with cloud recording and 3 with edge recording is rounded "
         "up; 2.9 Mbps carries 0 at 3.0 Mbps each and 2 at 1.0 Mbps each."},
        {2.96, "1", "3", true,
         "The estimate of 1 camera with cloud recording and 3 with edge recording is rounded "
         "up; 2.96 Mbps carries 0 at 3.0 Mbps each and 2 at 1.0 Mbps each."},
        {3.0, "1", "3", false, ""},
        {4.6, "2", "5", false,
         "The estimate of 2 cameras with cloud recording and 5 with edge recording is rounded "
         "up; 4.6 Mbps carries 1 at 3.0 Mbps each and 4 at 1.0 Mbps each."},
        {41.4, "14", "41", false,
         "The estimate of 14 cameras with cloud recording is rounded up; 41.4 Mbps carries 13 "
         "at 3.0 Mbps each."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.upload_mbps);
        EXPECT_EQ(camera_capacity_text(c.upload_mbps), (CameraCapacity{c.tile_cloud, c.tile_edge}))
            << "the tile keeps rounding to the nearest camera";
        AssessmentReport report = passing_report();
        report.speed_results->upload_mbps_raw = c.upload_mbps;
        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        // Looks for the error by severity and a piece of its text, because the rounding warning
        // belongs to the same check and may also be in the list.
        const bool slow = std::any_of(all.begin(), all.end(), [](const Finding& f) {
            return f.severity == Severity::error &&
                   f.text.find("that one camera with cloud recording needs") != std::string::npos;
        });
        EXPECT_EQ(slow, c.below_one_cloud_camera);
        const auto rounding = std::find_if(all.begin(), all.end(), [](const Finding& f) {
            return f.text.find("is rounded up") != std::string::npos;
        });
        if (c.rounding.empty()) {
            EXPECT_EQ(rounding, all.end()) << rounding->text;
            // The remaining checks read the warning, and without one the iterator is end() and
            // must not be dereferenced.
            continue;
        }
        ASSERT_NE(rounding, all.end());
        // Being last keeps the order readable when both appear: first that the upload is too low,
        // then that the estimate is optimistic.
        EXPECT_EQ(rounding, all.end() - 1) << "after the upload finding";
        EXPECT_EQ(rounding->check, Check::speed_test);
        EXPECT_EQ(rounding->severity, Severity::warning);
        EXPECT_EQ(rounding->text, c.rounding);
        EXPECT_FALSE(rounding->next_step.empty());
    }
}

TEST(Findings, ChecksAndSeveritiesHaveStableNames) {
    // The names are spelled out here instead of being taken from the code under test, so renaming
    // a key or a title fails until this table is changed too.
    const std::tuple<Check, std::string_view, std::string_view> names[] = {
        {Check::udp_suite, "udp", "Tunnel UDP"}, {Check::tcp_suite, "tcp", "Tunnel TCP"},
        {Check::dns_test, "dns", "DNS"},         {Check::speed_test, "speedtest", "Speedtest"},
        {Check::network, "network", "Network"},
    };
    for (const auto& [check, key, title] : names) {
        EXPECT_EQ(check_key(check), key);
        EXPECT_EQ(check_title(check), title);
    }
    EXPECT_EQ(severity_word(Severity::error), "error");
    EXPECT_EQ(severity_word(Severity::warning), "warning");
}

// A report as a login page or a dead network leaves it: every port failed the
// same way, at the address the gateway's name resolved to.
AssessmentReport failed_everywhere(const std::string& status, const std::string& details,
                                   std::vector<std::string> addresses) {
    // Breaks the four tunnel ports but leaves the DNS result and the speed test passing; callers
    // that need those to fail as well change them afterwards.
    AssessmentReport report = passing_report();
    report.udp_ok = report.tcp_ok = false;
    for (auto* results : {&report.udp_results, &report.tcp_results}) {
        for (TestResult& result : *results) {
            // The part after the colon stands for the system's reason. The details word decides
            // the kind of failure when the status is failed.
            result = probe(result.kind, *result.port, status, result.kind + " failed: why", details,
                           addresses);
        }
    }
    // The computer's own view of its network: an IPv4 address, a default route over IPv4 and a DNS
    // server at 10.0.0.1. With the families matching, the computer counts as connected, so a case
    // that wants it offline has to remove or change the route.
    report.host_network = HostNetwork{{AddressFamily::ipv4}, {AddressFamily::ipv4}, {"10.0.0.1"}};
    return report;
}

// A connectivity check that got some HTTP answer, so the failure cause at the end is empty. A
// target address is filled in just for a redirect; a page or an empty 204 answer has none.
ConnectivityCheck answered(const std::string& outcome, int status,
                           std::vector<std::string> addresses) {
    return ConnectivityCheck{"http://check.example/generate_204",
                             outcome,
                             status,
                             outcome == "redirected" ? "http://portal.example/login" : "",
                             std::move(addresses),
                             ""};
}

TEST(Findings, CauseNeedsEverySignThatDefinesIt) {
    // The full set of signs for a broken resolver: the tunnel ports, the API host, the speed test
    // and the connectivity check all failed at looking up a name, while the computer has an
    // address and a matching route. The cases below take away one sign at a time, and each removal
    // must change the verdict.
    const auto lookups_failed = [] {
        AssessmentReport report = failed_everywhere("failed", "resolver", {});
        report.dns_result = TestResult{"DNS",
                                       "api-east.orvantis.cloud",
                                       std::nullopt,
                                       "failed",
                                       false,
                                       5.0,
                                       "DNS lookup failed: Temporary failure in name "
                                       "resolution",
                                       "resolver"};
        report.speed_results.reset();
        report.speed_error = "could not resolve";
        report.speed_network_failures = {{"speedtest.net", "x", "lookup"}};
        // No status and no addresses, since the check failed before it could connect. Giving it an
        // address is enough to show that one lookup did work.
        report.connectivity_check = ConnectivityCheck{"u", "failed", {}, "", {}, "lookup"};
        return report;
    };
    // Both speed-test networks met certificates for other names. This supports a login page but
    // does not prove one, so the cases pair it with different answers of the connectivity check.
    const auto certificates_failed = [](AssessmentReport& report) {
        report.speed_results.reset();
        report.speed_error = "certificates";
        report.speed_network_failures = {{"speedtest.net", "x", "certificate"},
                                         {"Cloudflare", "x", "certificate"}};
    };
    struct Case {
        const char* name;
        // Builds the report when the case runs. The lambdas that capture by reference use the two
        // helpers above, which live until the test ends.
        std::function<AssessmentReport()> report;
        NetworkCause cause;
        std::string first_text;  // the start of the first finding's, when there is a cause
    };
    // Being offline wins over a broken resolver: without a usable route the same failed lookups
    // are explained by the missing network. A gateway that answered rules out offline even with no
    // default route listed. A login page needs an HTTP request that was redirected or got a page,
    // plus a second sign: the gateway at the same address as other names, at a private address, or
    // foreign certificates. A page alone gives no cause, and a 204 answer rules a login page out
    // whatever else points to it.
    const Case cases[] = {
        {"no lookup worked, with a route", lookups_failed, NetworkCause::resolver,
         "No name lookup of this run worked through the DNS server at 10.0.0.1 "
         "(api-east.orvantis.cloud: Temporary failure in name resolution)"},
        {"no lookup worked, the computer's view unknown",
         [&] {
             AssessmentReport report = lookups_failed();
             report.host_network.reset();
             return report;
         },
         NetworkCause::none, ""},
        {"the connectivity check's name resolved",
         [&] {
             AssessmentReport report = lookups_failed();
             report.connectivity_check->addresses = {"192.0.2.80"};
             return report;
         },
         NetworkCause::none, ""},
        {"an address but no default route",
         [&] {
             AssessmentReport report = lookups_failed();
             report.host_network->route_families.clear();
             return report;
         },
         NetworkCause::offline,
         "This computer is not connected to a network: it has no default route."},
        {"addresses and routes in different families",
         [&] {
             AssessmentReport report = lookups_failed();
             report.host_network->route_families = {AddressFamily::ipv6};
             return report;
         },
         NetworkCause::offline,
         "This computer is not connected to a network: it has an address only over IPv4 and a "
         "default route only over IPv6."},
        {"no default route, yet the gateway answered",
         [] {
             AssessmentReport report = passing_report();
             report.host_network = HostNetwork{{AddressFamily::ipv4}, {}, {}};
             return report;
         },
         NetworkCause::none, ""},
        {"redirected, and every name at one address",
         [] {
             AssessmentReport report =
                 failed_everywhere("inconclusive", "probe=18", {"198.51.100.40"});
             report.connectivity_check = answered("redirected", 302, {"198.51.100.40"});
             return report;
         },
         NetworkCause::login_page,
         "This network shows a login page (HTTP was redirected to http://portal.example/login; "
         "tunnel-east.orvantis.cloud and other names resolve to 198.51.100.40)."},
        {"redirected, and the gateway at a private address",
         [] {
             AssessmentReport report = failed_everywhere("failed", "refused", {"10.1.2.3"});
             report.connectivity_check = answered("redirected", 302, {"198.51.100.80"});
             return report;
         },
         NetworkCause::login_page,
         "This network shows a login page (HTTP was redirected to http://portal.example/login; "
         "tunnel-east.orvantis.cloud resolves to the private address 10.1.2.3)."},
        {"a page instead of 204, and certificates for other names",
         [&] {
             AssessmentReport report =
                 failed_everywhere("inconclusive", "probe=18", {"198.51.100.7"});
             report.connectivity_check = answered("page", 200, {"198.51.100.80"});
             certificates_failed(report);
             return report;
         },
         NetworkCause::login_page,
         "This network shows a login page (a plain HTTP request that should get no content got "
         "a page (HTTP 200); the speed test's HTTPS met certificates not valid for its "
         "names)."},
        {"a page instead of 204 and nothing else: a web filter's block page",
         [] {
             AssessmentReport report =
                 failed_everywhere("inconclusive", "probe=18", {"198.51.100.7"});
             report.connectivity_check = answered("page", 403, {"198.51.100.80"});
             return report;
         },
         NetworkCause::none, ""},
        {"every name at one address and certificates fail, but 204",
         [&] {
             AssessmentReport report =
                 failed_everywhere("inconclusive", "probe=18", {"198.51.100.40"});
             report.connectivity_check = answered("no-content", 204, {"198.51.100.40"});
             certificates_failed(report);
             return report;
         },
         NetworkCause::none, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const AssessmentReport report = c.report();
        // The cause is checked on its own first, so a failure here tells a wrong verdict from
        // wrong wording in the findings.
        EXPECT_EQ(network_cause(report), c.cause);
        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        if (c.cause == NetworkCause::none) {
            // Without a common cause there is no network finding to point to, so a reference to a
            // finding above would lead nowhere.
            for (const Finding& finding : all) {
                EXPECT_NE(finding.check, Check::network);
                EXPECT_EQ(finding.text.find("finding above"), std::string::npos) << finding.text;
            }
            continue;
        }
        ASSERT_FALSE(all.empty());
        // rfind with position 0 can match just at the start, so this tests that the text begins
        // with the expected words. The end is left free for what the finding adds after them.
        EXPECT_EQ(all.front().text.rfind(c.first_text, 0), 0U) << all.front().text;
        // The rest point to it, keeping their checks and severities.
        for (std::size_t i = 1; i < all.size(); ++i) {
            EXPECT_NE(all[i].text.find("finding above"), std::string::npos) << all[i].text;
            // Pointing to the cause must not soften or raise a finding: a failed speed test stays
            // a warning, and failed ports or DNS stay errors.
            EXPECT_EQ(all[i].severity,
                      all[i].check == Check::speed_test ? Severity::warning : Severity::error);
        }
    }
}

}  // namespace
}  // namespace site_assessment
