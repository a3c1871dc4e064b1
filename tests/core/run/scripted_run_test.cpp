// run_assessment against scripted stand-ins for the suites, the DNS test and
// the speed test (this test links assessment.cpp without the rest of the engine).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "progress_handlers.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/environment_proxy.hpp"
#include "site_assessment_core/family_view.hpp"
#include "site_assessment_core/host_network.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

struct Script {
    std::vector<std::string> calls;                 // "udp host", "tcp host", "dns host", "speed"
    std::optional<SpeedtestNetworkChoice> network;  // as the speed test was asked
    std::vector<AddressFamily> families_asked;      // by each check, in order
    std::vector<std::string> family_probes;         // "host after N calls"
    std::vector<AddressFamily> families_present{AddressFamily::ipv4, AddressFamily::ipv6};
    std::function<void()> udp_suite = [] {};
    std::function<void()> dns_test = [] {};
    std::function<SpeedResults()> speedtest = [] {
        return SpeedResults{"12 ms", "50.0 Mbps", "20.0 Mbps", "ACME - Lyon, FR", 20.04};
    };
    std::optional<SpeedtestRoute> route;               // as the speed test was asked
    std::vector<std::string> connectivity_checks;      // URLs, as the checks were made
    std::function<void()> connectivity_check = [] {};  // runs beside the checks
    std::optional<EnvironmentProxy> proxy;             // what the environment names
    HostNetwork host_network{{AddressFamily::ipv4}, {AddressFamily::ipv4}, {"192.0.2.53"}};
};

Script script;

// The status is "reachable" for DNS as well. The tests here look at which results arrive where,
// not at what the status means.
TestResult fake_result(const std::string& kind, const std::string& host, std::optional<int> port) {
    return TestResult{kind, host, port, "reachable", true, 1.0, "", ""};
}

}  // namespace

SuiteResult run_udp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token&) {
    script.calls.push_back("udp " + hostname);
    script.families_asked.push_back(family);
    script.udp_suite();
    return {true, {fake_result("UDP", hostname, 1194), fake_result("UDP", hostname, 1294)}};
}

// Differs from the UDP suite on purpose of telling them apart: the verdict is false and there is
// one result instead of two, so swapped suites would show up in the report.
SuiteResult run_tcp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token&) {
    script.calls.push_back("tcp " + hostname);
    script.families_asked.push_back(family);
    return {false, {fake_result("TCP", hostname, 443)}};
}

TestResult run_dns_test(const std::string& hostname, AddressFamily family, const std::stop_token&) {
    script.calls.push_back("dns " + hostname);
    script.families_asked.push_back(family);
    script.dns_test();
    return fake_result("DNS", hostname, std::nullopt);
}

// Notes the options it was handed before running the script, so they can be read even when the
// scripted speed test throws. The progress argument is ignored, which means that step events seen
// by a test come from run_assessment itself.
SpeedResults run_public_speedtest(const AssessmentProgress&, const AssessmentOptions& options) {
    script.calls.push_back("speed");
    script.network = options.network;
    script.route = options.speedtest_route;
    script.families_asked.push_back(options.ip);
    return script.speedtest();
}

HostNetwork read_host_network() { return script.host_network; }

std::optional<EnvironmentProxy> environment_https_proxy() { return script.proxy; }

ConnectivityCheck run_connectivity_check(const std::string& url, AddressFamily,
                                         const std::stop_token&) {
    // On a thread of its own: it must not touch what the checks write.
    script.connectivity_checks.push_back(url);
    // This hook runs on the check's thread too, so whatever it shares with the test's thread must
    // be synchronised, such as the atomic flag in the connectivity test.
    script.connectivity_check();
    return ConnectivityCheck{url, "no-content", 204, "", {"192.0.2.80"}, ""};
}

void add_untried_families(const std::string& hostname, std::vector<TestResult>& udp_results,
                          std::vector<TestResult>& tcp_results, std::stop_token) {
    script.family_probes.push_back(hostname + " after " + std::to_string(script.calls.size()));
    udp_results.front().families.push_back({AddressFamily::ipv4, "192.0.2.7", "reachable", 1.0});
    tcp_results.front().families.push_back({AddressFamily::ipv4, "192.0.2.7", "failed", 3000.0});
}

// AddressFamily::any is present whatever the script says; a named family must be listed in
// families_present.
bool computer_has_family(AddressFamily family) {
    return family == AddressFamily::any ||
           std::find(script.families_present.begin(), script.families_present.end(), family) !=
               script.families_present.end();
}

// Defined here because throwing the exception needs its constructor at link time.
AddressFamilyUnavailable::AddressFamilyUnavailable(AddressFamily)
    : std::runtime_error("no such family here") {}

namespace {

class AssessmentRun : public ::testing::Test {
  protected:
    // Drops the logs and functions left by the previous test. Tests that loop over cases reset
    // again inside the loop, since SetUp runs only once per test.
    void SetUp() override { script = Script{}; }
};

const std::string EAST_GATEWAY = "tunnel-east.orvantis.cloud";
const std::string WEST_GATEWAY = "tunnel-west.orvantis.cloud";

TEST_F(AssessmentRun, ChecksRunInOrderAgainstTheRegionsGateway) {
    struct Case {
        std::string key;
        std::string gateway;
    };
    // Only the exact key "WEST" selects the west gateway. Another case, an unknown name and even a
    // trailing space, as in "WEST ", fall back to east.
    const Case cases[] = {{"EAST", EAST_GATEWAY}, {"WEST", WEST_GATEWAY},  {"east", EAST_GATEWAY},
                          {"", EAST_GATEWAY},     {"NORTH", EAST_GATEWAY}, {"WEST ", EAST_GATEWAY}};
    for (const auto& c : cases) {
        script = Script{};
        const AssessmentReport report = run_assessment(c.key);
        // The DNS host does not follow the region. Comparing the whole vector checks the order and
        // also that no check ran twice.
        const std::vector<std::string> expected{"udp " + c.gateway, "tcp " + c.gateway,
                                                "dns api-east.orvantis.cloud", "speed"};
        EXPECT_EQ(script.calls, expected) << "key '" << c.key << "'";
        EXPECT_EQ(gateway_for_region(c.key), c.gateway);
        EXPECT_EQ(report.udp_results.size(), 2u);
    }
}

TEST_F(AssessmentRun, ReportCarriesEachStepsValues) {
    const AssessmentReport report = run_assessment("WEST");
    EXPECT_TRUE(report.udp_ok);
    // The one TCP result is "reachable" with ok true, yet the suite said false: the report has to
    // carry the suite's own verdict instead of working it out from the results.
    EXPECT_FALSE(report.tcp_ok);
    EXPECT_EQ(report.tcp_results.size(), 1u);
    EXPECT_EQ(report.dns_result.target, "api-east.orvantis.cloud");
    ASSERT_TRUE(report.speed_results);
    // The raw figure 20.04 must survive beside the rounded text "20.0 Mbps".
    EXPECT_EQ(report.speed_results->upload_mbps_raw, 20.04);
    EXPECT_FALSE(report.speed_error);
}

// A speed test that throws does not end the run, unlike the suites and the DNS test: the
// exception's text becomes speed_error. The list of networks is filled only when the
// SpeedtestError carries one.
TEST_F(AssessmentRun, SpeedTestFailureBecomesTheSpeedError) {
    const std::vector<SpeedtestNetworkFailure> both_failed{
        {"speedtest.net", "HTTP status 403 from every list"}, {"Cloudflare", "HTTP status 429"}};
    struct Case {
        const char* name;
        std::function<SpeedResults()> failure;
        const char* error;
        std::vector<SpeedtestNetworkFailure> network_failures;
    };
    const Case cases[] = {
        {"speed-test error",
         []() -> SpeedResults { throw SpeedtestError("no server reachable"); },
         "no server reachable",
         {}},
        {"every network failed",
         [&]() -> SpeedResults {
             // Captures both_failed by reference, which is fine because the vector outlives the
             // loop that calls this function.
             throw SpeedtestError("speedtest.net: 403; Cloudflare: 429", both_failed);
         },
         "speedtest.net: 403; Cloudflare: 429", both_failed},
        {"empty message", []() -> SpeedResults { throw std::runtime_error(""); }, "", {}},
        {"not a std::exception", []() -> SpeedResults { throw 42; }, "", {}},
    };
    for (const auto& c : cases) {
        script = Script{};
        script.speedtest = c.failure;
        const AssessmentReport report = run_assessment("EAST");
        EXPECT_FALSE(report.speed_results) << c.name;
        // An empty message and a thrown int both give an error that is present but empty. Callers
        // must therefore test for presence, not for text, to learn that the speed test failed.
        ASSERT_TRUE(report.speed_error) << c.name;
        EXPECT_EQ(*report.speed_error, c.error) << c.name;
        EXPECT_EQ(report.speed_network_failures, c.network_failures) << c.name;
        // The results gathered before the failure are still in the report.
        EXPECT_EQ(report.udp_results.size(), 2u) << c.name;
    }
}

TEST_F(AssessmentRun, ConnectivityCheckIsMadeOnceBesideTheChecks) {
    struct Case {
        const char* name;
        AssessmentOptions options;
        std::string url;
    };
    // The second row shows that turning the speed test off leaves the connectivity check on.
    const Case cases[] = {
        {"default", AssessmentOptions{}, std::string(CONNECTIVITY_CHECK_URL)},
        {"speed test off", AssessmentOptions{.speedtest = false},
         std::string(CONNECTIVITY_CHECK_URL)},
        {"a test's own address",
         AssessmentOptions{.connectivity_check_url = "http://127.0.0.1:8080/generate_204"},
         "http://127.0.0.1:8080/generate_204"},
    };
    for (const auto& c : cases) {
        script = Script{};
        // The DNS test, the last check, finds the connectivity check already under way.
        std::atomic<bool> checking = false;
        bool checking_during_dns_test = false;
        // Both functions refer to locals of this loop pass. The reset at the start of the next
        // pass, or in the next SetUp, drops them before another run could call them.
        script.connectivity_check = [&checking] { checking = true; };
        script.dns_test = [&] {
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            // Waits until the check's thread has raised the flag. If the check were only made
            // after the DNS test, the flag could not change during this wait; the ten-second limit
            // then turns a hang into a failed expectation.
            while (!checking && std::chrono::steady_clock::now() < give_up) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            checking_during_dns_test = checking;
        };
        const AssessmentReport report = run_assessment("EAST", AssessmentProgress{}, c.options);
        // Equality with a one-element vector proves both the address and that the check was made
        // once.
        EXPECT_EQ(script.connectivity_checks, std::vector<std::string>{c.url}) << c.name;
        EXPECT_TRUE(checking_during_dns_test) << c.name;
        ASSERT_TRUE(report.connectivity_check) << c.name;
        EXPECT_EQ(report.connectivity_check->url, c.url) << c.name;
        EXPECT_EQ(report.host_network, script.host_network) << c.name;
    }
}

TEST_F(AssessmentRun, ProxyOfTheEnvironmentIsRecordedUnlessTheSpeedTestGoesDirect) {
    const EnvironmentProxy proxy{"https_proxy", "http://192.0.2.3:3128"};
    struct Case {
        SpeedtestRoute route;
        std::optional<EnvironmentProxy> recorded;
    };
    for (const auto& c :
         {Case{SpeedtestRoute::environment, proxy}, Case{SpeedtestRoute::direct, std::nullopt}}) {
        script = Script{};
        // The environment names a proxy in both cases, so only the route can explain why the
        // direct run records none.
        script.proxy = proxy;
        const AssessmentReport report = run_assessment(
            "EAST", AssessmentProgress{}, AssessmentOptions{.speedtest_route = c.route});
        EXPECT_EQ(script.route, c.route);
        EXPECT_EQ(report.speedtest_proxy, c.recorded);
    }
}

TEST_F(AssessmentRun, SpeedTestRunsOnTheChosenNetwork) {
    run_assessment("EAST");
    // The default options leave the choice of network automatic, and the speed test must be told
    // so.
    EXPECT_EQ(script.network, SpeedtestNetworkChoice::automatic);
    for (const auto network :
         {SpeedtestNetworkChoice::speedtest_net, SpeedtestNetworkChoice::cloudflare}) {
        script = Script{};
        run_assessment("WEST", AssessmentProgress{}, AssessmentOptions{.network = network});
        EXPECT_EQ(script.network, network);
    }
}

TEST_F(AssessmentRun, AddressFamilyReachesEveryCheck) {
    struct Case {
        AddressFamily ip;
        std::vector<std::string> family_probes;  // only a run in the resolver's order adds them
    };
    const Case cases[] = {{AddressFamily::any, {EAST_GATEWAY + " after 2"}},
                          {AddressFamily::ipv4, {}},
                          {AddressFamily::ipv6, {}}};
    for (const auto& c : cases) {
        script = Script{};
        const AssessmentReport report =
            run_assessment("EAST", AssessmentProgress{}, AssessmentOptions{.ip = c.ip});
        EXPECT_EQ(script.families_asked, std::vector<AddressFamily>(4, c.ip));
        EXPECT_EQ(script.family_probes, c.family_probes);
        // The suites return results without families, so the count is 1 when the extra probes ran
        // and 0 when they did not.
        EXPECT_EQ(report.udp_results.front().families.size(), c.family_probes.size());
    }
}

TEST_F(AssessmentRun, FamilyTheComputerLacksEndsTheRunBeforeAnyCheck) {
    script.families_present = {AddressFamily::ipv4};
    EXPECT_THROW(
        run_assessment("EAST", AssessmentProgress{}, AssessmentOptions{.ip = AddressFamily::ipv6}),
        AddressFamilyUnavailable);
    EXPECT_TRUE(script.calls.empty());
    EXPECT_NO_THROW(
        run_assessment("EAST", AssessmentProgress{}, AssessmentOptions{.ip = AddressFamily::ipv4}));
}

TEST_F(AssessmentRun, SpeedTestOffSendsNothingAndIsNeitherPassNorFailure) {
    std::vector<AssessmentStep> steps;
    const AssessmentProgress progress =
        observe([&](const StepStarted& started) { steps.push_back(started.step); });
    const AssessmentReport report =
        run_assessment("EAST", progress, AssessmentOptions{.speedtest = false});
    EXPECT_EQ(script.calls, (std::vector<std::string>{"udp " + EAST_GATEWAY, "tcp " + EAST_GATEWAY,
                                                      "dns api-east.orvantis.cloud"}));
    // No start is announced for the speed test either, so an observer does not wait for a step
    // that never comes.
    EXPECT_EQ(steps,
              (std::vector<AssessmentStep>{AssessmentStep::udp_suite, AssessmentStep::tcp_suite,
                                           AssessmentStep::dns_test}));
    // The flag is what sets this report apart: results and error are both absent, whereas a failed
    // speed test has an error.
    EXPECT_TRUE(report.speed_skipped);
    EXPECT_FALSE(report.speed_results);
    EXPECT_FALSE(report.speed_error);
}

// An exception from a suite or the DNS test leaves run_assessment as it is, and no later check
// starts. In the "suite" case the calls stop at UDP; in the "dns test" case the speed test is
// absent.
TEST_F(AssessmentRun, ErrorsOfTheChecksEscapeUnchangedAndEndTheRun) {
    struct Case {
        const char* name;
        std::function<void(Script&)> arrange;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"suite",
         [](Script& s) {
             s.udp_suite = [] {
                 throw std::system_error(EIO, std::generic_category(), "random source");
             };
         },
         {"udp " + EAST_GATEWAY}},
        {"dns test",
         [](Script& s) {
             s.dns_test = [] {
                 throw std::system_error(EIO, std::generic_category(), "random source");
             };
         },
         {"udp " + EAST_GATEWAY, "tcp " + EAST_GATEWAY, "dns api-east.orvantis.cloud"}},
    };
    for (const auto& c : cases) {
        script = Script{};
        c.arrange(script);
        try {
            run_assessment("EAST");
            // Reached only when nothing was thrown. Without it a run that swallowed the error
            // would pass, because the expectations on the error sit in the handler.
            ADD_FAILURE() << c.name << ": no error escaped";
        } catch (const std::system_error& error) {
            // Code and text are both compared, so an error that was wrapped or rethrown with
            // another message would be noticed.
            EXPECT_EQ(error.code().value(), EIO) << c.name;
            EXPECT_STREQ(error.what(), "random source: Input/output error") << c.name;
        }
        EXPECT_EQ(script.calls, c.calls) << c.name;
    }
}

TEST_F(AssessmentRun, ObserverHearsEveryStepAndItsTargetBeforeItRuns) {
    std::vector<std::string> seen;
    const AssessmentProgress progress = observe([&seen](const StepStarted& started) {
        // The count of calls proves the order: "step 1 … after 1" means that the UDP suite has
        // been called and the TCP suite has not. The speed test is announced with an empty target.
        seen.push_back("step " + std::to_string(static_cast<int>(started.step)) + " on '" +
                       started.target + "' after " + std::to_string(script.calls.size()));
    });
    run_assessment("WEST", progress);
    const std::string west = "tunnel-west.orvantis.cloud";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "step 0 on '" + west + "' after 0", "step 1 on '" + west + "' after 1",
                        "step 2 on 'api-east.orvantis.cloud' after 2", "step 3 on '' after 3"}));
}

TEST_F(AssessmentRun, ObserverHearsEachOutcomeAsSoonAsItsCheckEnds) {
    std::vector<std::string> seen;
    std::vector<TestResult> udp_heard;
    std::vector<TestResult> tcp_heard;
    std::optional<TestResult> dns_heard;
    // Adds the number of checks called so far. "udp pass after 1" can only be written between the
    // end of the UDP suite and the start of the TCP suite; had outcomes been held back to the end,
    // each would say "after 4".
    const auto when = [&seen](const std::string& event) {
        seen.push_back(event + " after " + std::to_string(script.calls.size()));
    };
    const AssessmentProgress progress = observe(
        [&](const UdpSuiteFinished& finished) {
            when(finished.ok ? "udp pass" : "udp fail");
            udp_heard = finished.results;
        },
        [&](const TcpSuiteFinished& finished) {
            when(finished.ok ? "tcp pass" : "tcp fail");
            tcp_heard = finished.results;
        },
        [&](const DnsTestFinished& finished) {
            when("dns");
            dns_heard = finished.result;
        });

    const AssessmentReport report = run_assessment("EAST", progress);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"udp pass after 1", "tcp fail after 2", "dns after 3"}));
    // The report adds the families probed after both suites; nothing else differs.
    const auto without_later_families = [](std::vector<TestResult> results) {
        // The list was taken by value, so clearing the families leaves the report untouched. The
        // observer got its copy before add_untried_families added an entry to the first result of
        // each list.
        for (TestResult& result : results) {
            result.families.clear();
        }
        return results;
    };
    EXPECT_EQ(udp_heard, without_later_families(report.udp_results));
    EXPECT_EQ(tcp_heard, without_later_families(report.tcp_results));
    // An empty optional never equals a result, so this also fails when the DNS outcome was not
    // handed over.
    EXPECT_EQ(dns_heard, report.dns_result);
}

TEST_F(AssessmentRun, CheckThatEndsInAnErrorReportsNoOutcome) {
    script.dns_test = [] {
        throw std::system_error(EIO, std::generic_category(), "random source");
    };
    std::vector<std::string> seen;
    const AssessmentProgress progress =
        observe([&seen](const UdpSuiteFinished&) { seen.push_back("udp"); },
                [&seen](const TcpSuiteFinished&) { seen.push_back("tcp"); },
                [&seen](const DnsTestFinished&) { seen.push_back("dns"); });
    // The suites' outcomes were delivered before the DNS test threw and remain valid for the
    // observer; the failing check itself hands over nothing.
    EXPECT_THROW(run_assessment("EAST", progress), std::system_error);
    EXPECT_EQ(seen, (std::vector<std::string>{"udp", "tcp"}));
}

// A check during which the stop is asked for still hands over its outcome if it returns normally,
// but the next step is not even announced. With a stop during the UDP suite, "udp" is heard and
// "start 1" is not.
TEST_F(AssessmentRun, StopEndsTheRunWithoutAReportAndStartsNoFurtherCheck) {
    struct Case {
        const char* name;
        // Arranges for the stop to be asked for while the script runs.
        std::function<void(Script&, std::stop_source&)> arrange;
        std::vector<std::string> calls;
        std::vector<std::string> heard;  // steps started and outcomes handed over
    };
    const std::string udp = "udp " + EAST_GATEWAY;
    const std::string tcp = "tcp " + EAST_GATEWAY;
    const std::string dns = "dns api-east.orvantis.cloud";
    const Case cases[] = {
        {"during the UDP suite",
         [](Script& s, std::stop_source& stop) { s.udp_suite = [&stop] { stop.request_stop(); }; },
         {udp},
         {"start 0", "udp"}},
        {"during the DNS test",
         [](Script& s, std::stop_source& stop) { s.dns_test = [&stop] { stop.request_stop(); }; },
         {udp, tcp, dns},
         {"start 0", "udp", "start 1", "tcp", "start 2", "dns"}},
        {"the speed test ends stopped, which is no speed error",
         [](Script& s, std::stop_source& stop) {
             s.speedtest = [&stop]() -> SpeedResults {
                 stop.request_stop();
                 // Other exceptions from the speed test become speed_error, so this type has to be
                 // let through by run_assessment.
                 throw AssessmentStopped();
             };
         },
         {udp, tcp, dns, "speed"},
         {"start 0", "udp", "start 1", "tcp", "start 2", "dns", "start 3"}},
        {"as the speed test ends with figures",
         [](Script& s, std::stop_source& stop) {
             // The initialiser copies the default function before the assignment replaces it.
             // Calling s.speedtest from inside the lambda would call the lambda itself without
             // end. Here the figures do arrive, yet the stop still wins and no report is returned.
             s.speedtest = [&stop, measured = s.speedtest] {
                 stop.request_stop();
                 return measured();
             };
         },
         {udp, tcp, dns, "speed"},
         {"start 0", "udp", "start 1", "tcp", "start 2", "dns", "start 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        script = Script{};
        std::stop_source stop;
        // Must come after the reset, which would wipe the arranged functions, and after stop is
        // created, because those functions keep a reference to it.
        c.arrange(script, stop);
        std::vector<std::string> heard;
        const AssessmentProgress progress = observe(
            [&heard](const StepStarted& started) {
                heard.push_back("start " + std::to_string(static_cast<int>(started.step)));
            },
            [&heard](const UdpSuiteFinished&) { heard.push_back("udp"); },
            [&heard](const TcpSuiteFinished&) { heard.push_back("tcp"); },
            [&heard](const DnsTestFinished&) { heard.push_back("dns"); });
        EXPECT_THROW(run_assessment("EAST", progress, AssessmentOptions{.stop = stop.get_token()}),
                     AssessmentStopped);
        EXPECT_EQ(script.calls, c.calls);
        EXPECT_EQ(heard, c.heard);
    }
}

}  // namespace
}  // namespace site_assessment
