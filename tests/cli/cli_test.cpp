#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "cli_app.hpp"
#include "cli_options.hpp"
#include "site_assessment_core/presentation.hpp"
#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_prometheus.hpp"
#include "site_assessment_report/report_text.hpp"
#include "site_assessment_report/terminal_text.hpp"
#include "temporary_directory.hpp"

namespace site_assessment::cli {
namespace {

using report::printable;
using report::report_prometheus;
using report::report_text;
using report::TERMINAL_WIDTH;
using report::whole_characters_within;

TestResult result(const std::string& kind, std::optional<int> port, const std::string& status,
                  double latency) {
    const std::string target = kind == "DNS" ? "api-east.orvantis.cloud" : "tunnel-east.orvantis.cloud";
    return TestResult{kind, target, port, status, status != "failed", latency, kind + " message",
                      kind + " details"};
}

AssessmentReport passing_report() {
    return AssessmentReport{
        true,
        {result("UDP", 1194, "reachable", 40.0), result("UDP", 1294, "reachable", 56.0)},
        true,
        {result("TCP", 443, "reachable", 30.0), result("TCP", 444, "reachable", 31.0)},
        result("DNS", std::nullopt, "resolved", 23.4),
        SpeedResults{.ping = "12 ms",
                     .download = "93.4 Mbps",
                     .upload = "20.0 Mbps",
                     .server = "ACME - Lyon, FR",
                     .upload_mbps_raw = 20.04,
                     .network = "speedtest.net",
                     .jitter_ms = 2.4,
                     .ping_low_ms = 10.9,
                     .ping_high_ms = 16.5,
                     .download_latency_ms = 45.2,
                     .upload_latency_ms = std::nullopt,
                     .server_address = "2001:db8::9",
                     .download_bytes = 118'000'000,
                     .upload_bytes = 25'000'000},
        std::nullopt};
}

AssessmentReport failing_report() {
    AssessmentReport report = passing_report();
    report.tcp_ok = false;
    report.tcp_results[1] = result("TCP", 444, "failed", 3001.0);
    report.speed_results.reset();
    report.speed_error = "no server reachable";
    return report;
}

// UDP dropped on the way: both ports silent, the second tried over IPv6 first.
AssessmentReport udp_filtered_report() {
    AssessmentReport report = passing_report();
    report.udp_ok = false;
    for (TestResult& udp : report.udp_results) {
        udp.status = "inconclusive";
        udp.message = "UDP probe sent with no reply before timeout.";
        udp.details = "probe=18";
        udp.addresses_tried = {"198.51.100.7"};
    }
    report.udp_results[1].addresses_tried = {"2001:db8::7", "198.51.100.7"};
    return report;
}

// A dual-stack gateway that drops UDP over IPv6 only: the tests (IPv6 first)
// heard nothing, the IPv4 probes afterwards were answered.
AssessmentReport udp_dropped_over_ipv6_report() {
    AssessmentReport report = udp_filtered_report();
    for (TestResult& udp : report.udp_results) {
        udp.addresses_tried = {"2001:db8::7"};
        udp.families = {{"IPv6", "2001:db8::7", "inconclusive", 2003.1},
                        {"IPv4", "198.51.100.7", "reachable", 1.2}};
    }
    return report;
}

const std::string UDP_FINDING =
    "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (198.51.100.7, 2001:db8::7).";

struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> keys_run;
    std::vector<SpeedtestNetworkChoice> networks_run;
    std::vector<AddressFamily> families_run;
    std::vector<bool> speedtests_run;
};

Outcome run(std::vector<std::string_view> args, std::function<AssessmentReport()> assessment,
            bool err_is_terminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    const AssessmentRunner runner = [&](const std::string& key, const AssessmentOptions& options,
                                        const AssessmentProgress&) {
        outcome.keys_run.push_back(key);
        outcome.networks_run.push_back(options.network);
        outcome.families_run.push_back(options.ip);
        outcome.speedtests_run.push_back(options.speedtest);
        return assessment();
    };
    outcome.status = run_cli(args, CliStreams{out, err, err_is_terminal}, runner);
    outcome.out = out.str();
    outcome.err = err.str();
    return outcome;
}

TEST(ParseArguments, AcceptedCommandLines) {
    using enum SpeedtestNetworkChoice;
    struct Case {
        std::vector<std::string_view> args;
        std::string region;
        bool json;
        bool help;
        bool version;
        SpeedtestNetworkChoice network = automatic;
        bool speedtest = true;
    };
    const Case cases[] = {
        {{}, "EAST", false, false, false},
        {{"--region", "WEST"}, "WEST", false, false, false},
        {{"--region=WEST", "--json"}, "WEST", true, false, false},
        {{"--json", "--region", "EAST"}, "EAST", true, false, false},
        {{"--region", "WEST", "--region", "EAST"}, "EAST", false, false, false},
        {{"--help"}, "EAST", false, true, false},
        {{"-h"}, "EAST", false, true, false},
        {{"--version"}, "EAST", false, false, true},
        {{"--network", "cloudflare"}, "EAST", false, false, false, cloudflare},
        {{"--network=speedtest.net", "--region=WEST"}, "WEST", false, false, false, speedtest_net},
        {{"--network", "cloudflare", "--network", "auto"}, "EAST", false, false, false, automatic},
        {{"--speedtest", "off"}, "EAST", false, false, false, automatic, false},
        {{"--speedtest=off", "--speedtest=on"}, "EAST", false, false, false, automatic, true},
    };
    for (const auto& c : cases) {
        const CliOptions options = parse_arguments(c.args);
        EXPECT_EQ(options.network, c.network);
        EXPECT_EQ(options.speedtest, c.speedtest);
        EXPECT_EQ(options.region, c.region);
        EXPECT_EQ(options.json, c.json);
        EXPECT_EQ(options.help, c.help);
        EXPECT_EQ(options.version, c.version);
    }
}

TEST(ParseArguments, FileOptionsTakeTheNextArgumentOrTheirOwnValue) {
    const CliOptions both =
        parse_arguments({{"--report", "site.html", "--prometheus=/var/lib/site.prom"}});
    EXPECT_EQ(both.report_path, "site.html");
    EXPECT_EQ(both.prometheus_path, "/var/lib/site.prom");
    const CliOptions neither = parse_arguments({});
    EXPECT_FALSE(neither.report_path);
    EXPECT_FALSE(neither.prometheus_path);
    EXPECT_EQ(parse_arguments({{"--report", "--json"}}).report_path, "--json")
        << "a file name may start with a dash";
}

TEST(RunCli, UsageErrorsExitTwoWithoutRunning) {
    struct Case {
        std::vector<std::string_view> args;
        std::string message;
    };
    const Case cases[] = {
        {{"--region", "east"}, "unknown region 'east' (regions: EAST, WEST)"},
        {{"--region=NORTH"}, "unknown region 'NORTH' (regions: EAST, WEST)"},
        {{"--region="}, "unknown region '' (regions: EAST, WEST)"},
        {{"--region"}, "--region needs a value (regions: EAST, WEST)"},
        {{"--host", "x"}, "unknown option '--host'"},
        {{"--jsonx"}, "unknown option '--jsonx'"},
        {{"WEST"}, "unexpected argument 'WEST'"},
        {{"--network", "Cloudflare"},
         "unknown network 'Cloudflare' (networks: auto, speedtest.net, cloudflare)"},
        {{"--network=fastest"},
         "unknown network 'fastest' (networks: auto, speedtest.net, cloudflare)"},
        {{"--network="}, "unknown network '' (networks: auto, speedtest.net, cloudflare)"},
        {{"--network"}, "--network needs a value (networks: auto, speedtest.net, cloudflare)"},
        {{"--networks", "auto"}, "unknown option '--networks'"},
        {{"--report"}, "--report needs a file name"},
        {{"--report="}, "--report needs a file name"},
        {{"--prometheus", ""}, "--prometheus needs a file name"},
        {{"--reportx=a"}, "unknown option '--reportx=a'"},
        {{"--ip", "v6"}, "unknown address family 'v6' (--ip takes 4 or 6)"},
        {{"--ip=46"}, "unknown address family '46' (--ip takes 4 or 6)"},
        {{"--ip"}, "--ip needs a value (4 or 6)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args, passing_report);
        EXPECT_EQ(outcome.status, EXIT_USAGE) << c.message;
        EXPECT_EQ(outcome.err, "site-assessment-cli: " + c.message +
                                   "\nTry 'site-assessment-cli --help'.\n");
        EXPECT_EQ(outcome.out, "");
        EXPECT_TRUE(outcome.keys_run.empty());
    }
}

TEST(RunCli, HelpAndVersionRunNothing) {
    const Outcome help = run({"--help"}, passing_report);
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--region EAST|WEST"), std::string::npos);
    EXPECT_NE(help.out.find("--network auto|speedtest.net|cloudflare"), std::string::npos);
    const Outcome version = run({"--version", "--json"}, passing_report);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "site-assessment-cli 0.1.0\n");
    EXPECT_TRUE(help.keys_run.empty());
    EXPECT_TRUE(version.keys_run.empty());
}

TEST(RunCli, ExitStatusFollowsTheConnectivityVerdict) {
    struct Case {
        const char* name;
        std::function<void(AssessmentReport&)> change;
        int status;
    };
    const Case cases[] = {
        {"all pass", [](AssessmentReport&) {}, EXIT_ALL_PASSED},
        {"speed test failed alone",
         [](AssessmentReport& r) {
             r.speed_results.reset();
             r.speed_error = "";
         },
         EXIT_ALL_PASSED},
        {"UDP failed", [](AssessmentReport& r) { r.udp_ok = false; }, EXIT_CHECK_FAILED},
        {"TCP failed", [](AssessmentReport& r) { r.tcp_ok = false; }, EXIT_CHECK_FAILED},
        {"DNS failed", [](AssessmentReport& r) { r.dns_result.status = "failed"; },
         EXIT_CHECK_FAILED},
    };
    for (const auto& c : cases) {
        for (const bool json : {false, true}) {
            AssessmentReport report = passing_report();
            c.change(report);
            const auto args = json ? std::vector<std::string_view>{"--json"}
                                   : std::vector<std::string_view>{};
            const Outcome outcome = run(args, [&] { return report; });
            EXPECT_EQ(outcome.status, c.status) << c.name << (json ? " json" : " text");
            EXPECT_EQ(outcome.err, "") << c.name;
            EXPECT_EQ(outcome.keys_run, std::vector<std::string>{"EAST"});
            EXPECT_EQ(outcome.networks_run,
                      std::vector<SpeedtestNetworkChoice>{SpeedtestNetworkChoice::automatic});
        }
    }
}

TEST(RunCli, TheChosenNetworkReachesTheRun) {
    const Outcome outcome = run({"--network", "cloudflare", "--json"}, passing_report);
    EXPECT_EQ(outcome.status, EXIT_ALL_PASSED);
    EXPECT_EQ(outcome.networks_run,
              std::vector<SpeedtestNetworkChoice>{SpeedtestNetworkChoice::cloudflare});
}

TEST(RunCli, TheChosenAddressFamilyReachesTheRun) {
    struct Case {
        std::vector<std::string_view> args;
        AddressFamily family;
    };
    const Case cases[] = {{{}, AddressFamily::any},
                          {{"--ip", "4"}, AddressFamily::ipv4},
                          {{"--ip=6", "--json"}, AddressFamily::ipv6},
                          {{"--ip", "6", "--ip", "4"}, AddressFamily::ipv4}};
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args, passing_report);
        EXPECT_EQ(outcome.status, EXIT_ALL_PASSED);
        EXPECT_EQ(outcome.families_run, std::vector<AddressFamily>{c.family});
    }
    EXPECT_NE(run({"--help"}, passing_report).out.find("--ip 4|6"), std::string::npos);
}

TEST(RunCli, AFamilyTheComputerLacksIsAUsageError) {
    const Outcome outcome = run({"--ip", "6"}, []() -> AssessmentReport {
        throw AddressFamilyUnavailable(AddressFamily::ipv6);
    });
    EXPECT_EQ(outcome.status, EXIT_USAGE);
    EXPECT_EQ(outcome.err,
              "site-assessment-cli: --ip 6: this computer has no IPv6 address (loopback and "
              "link-local aside), so nothing can be tested over IPv6\nTry 'site-assessment-cli "
              "--help'.\n");
    EXPECT_EQ(outcome.out, "");
}

TEST(RunCli, TheSpeedTestSwitchReachesTheRun) {
    EXPECT_EQ(run({"--speedtest", "off"}, passing_report).speedtests_run, std::vector<bool>{false});
    EXPECT_EQ(run({}, passing_report).speedtests_run, std::vector<bool>{true});
}

TEST(RunCli, AnEscapedErrorExitsThreeWithItsMessage) {
    const Outcome outcome =
        run({"--region", "WEST"}, []() -> AssessmentReport { throw std::runtime_error("no entropy"); });
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err, "site-assessment-cli: Assessment failed: no entropy\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.keys_run, std::vector<std::string>{"WEST"});
}

TEST(RunCli, ProgressOnlyWhenStderrIsATerminal) {
    const auto with_progress = [](const std::string&, const AssessmentOptions&,
                                  const AssessmentProgress& progress) {
        if (progress.step_started) {
            progress.step_started(AssessmentStep::speed_test);
        }
        if (progress.speedtest_progress) {
            progress.speedtest_progress(SpeedtestPhase::download, 45.25);
        }
        return passing_report();
    };
    for (const bool terminal : {false, true}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_cli({}, CliStreams{out, err, terminal}, with_progress), 0);
        if (terminal) {
            EXPECT_NE(err.str().find("Speedtest: download 45.2 Mbps"), std::string::npos);
            EXPECT_TRUE(err.str().ends_with("\r\x1b[K")) << "the live line is erased";
        } else {
            EXPECT_EQ(err.str(), "");
        }
        EXPECT_TRUE(out.str().starts_with("SITE ASSESSMENT TOOL\n"));
    }
}

TEST(RunCli, ProgressNamesTheNetworkThatMeasures) {
    const auto falling_back = [](const std::string&, const AssessmentOptions&,
                                 const AssessmentProgress& progress) {
        progress.step_started(AssessmentStep::speed_test);
        progress.speedtest_network("speedtest.net");
        progress.speedtest_progress(SpeedtestPhase::choosing_server, 0.0);
        progress.speedtest_network("Cloudflare");
        progress.speedtest_progress(SpeedtestPhase::choosing_server, 0.0);
        progress.speedtest_progress(SpeedtestPhase::download, 45.25);
        return passing_report();
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_cli({}, CliStreams{out, err, true}, falling_back), 0);
    for (const char* line :
         {"Speedtest: starting...", "Speedtest (speedtest.net): choosing server",
          "Speedtest (Cloudflare): starting...", "Speedtest (Cloudflare): choosing server",
          "Speedtest (Cloudflare): download 45.2 Mbps"}) {
        EXPECT_NE(err.str().find(std::string("\r\x1b[K") + line), std::string::npos) << line;
    }
}

TEST(ReportText, ShowsWhatTheWindowShows) {
    const std::string passing = report_text(passing_report(), "EAST");
    EXPECT_EQ(passing,
              "SITE ASSESSMENT TOOL\n"
              "  Region      EAST (tunnel-east.orvantis.cloud)\n"
              "\n"
              "Connectivity and DNS\n"
              "  Tunnel UDP  PASS  48.0 ms avg\n"
              "  Tunnel TCP  PASS  30.5 ms avg\n"
              "  DNS         PASS  23.4 ms\n"
              "  Overall     PASS\n"
              "\n"
              "Speedtest Results\n"
              "  Ping        12 ms\n"
              "  Jitter      2 ms\n"
              "  Loaded down 45 ms\n"
              "  Loaded up   --\n"
              "  Download    93.4 Mbps\n"
              "  Upload      20.0 Mbps\n"
              "  Server      ACME - Lyon, FR\n"
              "  Network     speedtest.net\n"
              "  Address     IPv6 2001:db8::9\n"
              "\n"
              "Bandwidth is fine to run:\n"
              "7 cameras with Cloud Recording\n"
              "20 cameras with Edge Recording only\n"
              "\n"
              "* Estimate only. Stable bandwidth and average camera usage assumed.\n");

    const std::string failing = report_text(failing_report(), "WEST");
    for (const char* line :
         {"  Region      WEST (tunnel-west.orvantis.cloud)\n",
          "  Tunnel TCP  FAIL  Failed port: 444\n", "  Overall     FAIL\n", "  Ping        --\n",
          "  Jitter      --\n", "  Loaded down --\n", "  Loaded up   --\n", "  Server      --\n",
          "  Network     --\n", "\nSpeedtest unavailable: no server reachable\n"}) {
        EXPECT_NE(failing.find(line), std::string::npos) << line;
    }
}

TEST(ReportText, BusyUplinkWarningUnderTheCameraEstimate) {
    struct Case {
        double upload_ms;
        bool at_least;
        const char* figure;
    };
    // A lower bound says so in the figure and in the sentence; a direction
    // without a figure says why.
    const Case cases[] = {{180.4, false, "180 ms"}, {3000.0, true, "> 3000 ms"}};
    for (const auto& c : cases) {
        AssessmentReport report = passing_report();
        report.speed_results->upload_latency_ms = c.upload_ms;
        report.speed_results->upload_latency_at_least = c.at_least;
        report.speed_results->download_latency_ms.reset();
        report.speed_results->download_latency_note = "only 2 probes; at least 3 are needed";
        const std::string text = report_text(report, "EAST");
        EXPECT_NE(text.find("  Loaded up   " + std::string(c.figure) + "\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("  Loaded down -- (only 2 probes; at least 3 are needed)\n"),
                  std::string::npos)
            << text;
        EXPECT_TRUE(text.ends_with(
            "20 cameras with Edge Recording only\n"
            "\n"
            "* Estimate only. Stable bandwidth and average camera usage assumed.\n"
            "Live view may lag on this site while the uplink is busy (" +
            std::string(c.figure) + " under load).\n"))
            << text;
    }
}

TEST(ReportText, FitsEightyColumnsAndKeepsTheTerminalSafe) {
    AssessmentReport report = failing_report();
    std::string long_error;
    for (int i = 0; i < 30; ++i) {
        long_error += "word" + std::to_string(i) + " ";
    }
    long_error += std::string(130, 'x') + " \x1b[2Jtail\r";
    report.speed_error = long_error;
    const std::string text = report_text(report, "EAST");

    std::istringstream lines(text);
    std::string line;
    std::string rejoined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), TERMINAL_WIDTH) << line;
        if (line.starts_with("Speedtest unavailable") || !rejoined.empty()) {
            rejoined += line;
        }
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(rejoined.find("word0 word1"), std::string::npos);
    EXPECT_NE(rejoined.find("?[2Jtail?"), std::string::npos);
}

TEST(TerminalText, ShowsOnlyWellFormedTextThatCannotDriveOrReorderTheTerminal) {
    struct Case {
        const char* name;
        std::string text;
        std::string shown;
    };
    const Case cases[] = {
        {"plain ASCII", "ACME - Lyon, FR", "ACME - Lyon, FR"},
        {"letters beyond ASCII", "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\xb7",
         "Z\xc3\xbcrich \xe6\x9d\xb1\xe4\xba\xac \xf0\x9f\x93\xb7"},
        {"C0 controls and DEL", "a\x1b[2Jb\rc\x7f", "a?[2Jb?c?"},
        {"C1 controls",
         "a\xc2\x80"
         "b\xc2\x9b"
         "31mc\xc2\x9f",
         "a?b?31mc?"},
        {"first character after C1", "\xc2\xa0no-break", "\xc2\xa0no-break"},
        {"bidi overrides",
         "\xe2\x80\xaa"
         "a\xe2\x80\xae"
         "cba",
         "?a?cba"},
        {"bidi isolates",
         "\xe2\x81\xa6"
         "a\xe2\x81\xa9",
         "?a?"},
        {"neighbours of the bidi ranges", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa",
         "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa"},
        {"lone continuation byte", "a\x80z", "a?z"},
        {"truncated sequence at the end", "a\xe2\x80", "a??"},
        {"truncated sequence before ASCII", "a\xe2\x80z", "a??z"},
        {"overlong C1 control", "\xc1\x9b", "??"},
        {"overlong bidi override", "\xe0\x82\xae", "???"},
        {"encoded surrogate", "\xed\xa0\x80", "???"},
        {"beyond U+10FFFF", "\xf4\x90\x80\x80", "????"},
        {"bytes never in UTF-8", "\xfe\xff", "??"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(printable(c.text), c.shown) << c.name;
    }
}

TEST(ReportText, NetworkTextsAreShownSafely) {
    AssessmentReport report = passing_report();
    report.speed_results->server =
        "\xe2\x80\xae"
        "ACME\xc2\x9b"
        "2J";
    EXPECT_NE(report_text(report, "EAST").find("  Server      ?ACME?2J\n"), std::string::npos);

    // A word too long for a line is cut between characters, never inside one.
    report = failing_report();
    std::string word = "x";  // puts a line's end inside a two-byte character
    for (int i = 0; i < 100; ++i) {
        word += "\xc3\xa9";
    }
    report.speed_error = word;
    std::istringstream lines(report_text(report, "EAST"));
    std::string line;
    while (std::getline(lines, line)) {
        EXPECT_EQ(printable(line), line) << "not well-formed UTF-8";
        EXPECT_LE(line.size(), TERMINAL_WIDTH);
    }
}

TEST(RunCli, AnEscapedErrorIsShownSafely) {
    const Outcome outcome = run({}, []() -> AssessmentReport {
        throw std::runtime_error(
            "bad\xc2\x9b"
            "2J\xe2\x80\xae");
    });
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err, "site-assessment-cli: Assessment failed: bad?2J?\n");
}

TEST(ReportJson, EveryFieldWithNullWhereAbsent) {
    AssessmentReport report = failing_report();
    report.dns_result.latency_ms.reset();
    report.speed_error = std::string("bad \xff byte");
    report.speed_network_failures = {
        {"speedtest.net", "server list https://www.speedtest.net/: HTTP status 403"},
        {"Cloudflare", "Latency test against speed.cloudflare.com failed"}};
    const Outcome outcome = run({"--json", "--region", "WEST"}, [&] { return report; });
    EXPECT_EQ(outcome.status, EXIT_CHECK_FAILED);
    const auto json = nlohmann::json::parse(outcome.out);

    EXPECT_EQ(json["region"], "WEST");
    EXPECT_EQ(json["gateway"], "tunnel-west.orvantis.cloud");
    EXPECT_EQ(json["udp_ok"], true);
    EXPECT_EQ(json["tcp_ok"], false);
    EXPECT_EQ(json["tcp_detail"], "Failed port: 444");
    EXPECT_EQ(json["dns_ok"], true);
    EXPECT_EQ(json["dns_detail"], "--");
    EXPECT_EQ(json["overall_ok"], false);
    const auto& tcp = json["tcp_results"][1];
    EXPECT_EQ(tcp, (nlohmann::json{{"kind", "TCP"},
                                   {"target", "tunnel-east.orvantis.cloud"},
                                   {"port", 444},
                                   {"status", "failed"},
                                   {"ok", false},
                                   {"latency_ms", 3001.0},
                                   {"message", "TCP message"},
                                   {"details", "TCP details"},
                                   {"addresses_tried", nlohmann::json::array()},
                                   {"families", nlohmann::json::array()}}));
    EXPECT_TRUE(json["dns_result"]["port"].is_null());
    EXPECT_TRUE(json["dns_result"]["latency_ms"].is_null());
    EXPECT_TRUE(json["speed_results"].is_null());
    EXPECT_EQ(json["speed_error"], "bad \xef\xbf\xbd byte");
    EXPECT_EQ(
        json["speed_network_failures"],
        (nlohmann::json{{{"network", "speedtest.net"},
                         {"error", "server list https://www.speedtest.net/: HTTP status 403"}},
                        {{"network", "Cloudflare"},
                         {"error", "Latency test against speed.cloudflare.com failed"}}}));
    EXPECT_TRUE(json["capacity"].is_null());
    EXPECT_EQ(json["capacity_text"], "Speedtest unavailable: bad \xef\xbf\xbd byte");
}

TEST(ReportJson, SpeedResultsAndCapacity) {
    const Outcome outcome = run({"--json"}, passing_report);
    EXPECT_EQ(outcome.status, EXIT_ALL_PASSED);
    const auto json = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(json["speed_results"], (nlohmann::json{{"ping", "12 ms"},
                                                     {"download", "93.4 Mbps"},
                                                     {"upload", "20.0 Mbps"},
                                                     {"server", "ACME - Lyon, FR"},
                                                     {"upload_mbps_raw", 20.04},
                                                     {"network", "speedtest.net"},
                                                     {"jitter_ms", 2.4},
                                                     {"ping_low_ms", 10.9},
                                                     {"ping_high_ms", 16.5},
                                                     {"download_latency_ms", 45.2},
                                                     {"upload_latency_ms", nullptr},
                                                     {"server_address", "2001:db8::9"},
                                                     {"server_family", "IPv6"},
                                                     {"download_bytes", 118000000},
                                                     {"upload_bytes", 25000000},
                                                     {"download_latency_at_least", false},
                                                     {"upload_latency_at_least", false},
                                                     {"download_latency_note", nullptr},
                                                     {"upload_latency_note", nullptr}}));
    EXPECT_EQ(json["speed_network_failures"], nlohmann::json::array());
    EXPECT_TRUE(json["speed_error"].is_null());
    EXPECT_EQ(json["capacity"], (nlohmann::json{{"cloud", "7"}, {"edge", "20"}}));
    EXPECT_EQ(json["udp_detail"], "48.0 ms avg");
    EXPECT_EQ(json["dns_detail"], "23.4 ms");
    // Numbers never depend on the locale.
    EXPECT_NE(outcome.out.find("\"upload_mbps_raw\": 20.04"), std::string::npos);
}

TEST(ReportJson, TheRunSaysWhenWhichVersionAndWhichComputer) {
    AssessmentReport report = passing_report();
    const report::ReportContext context{
        "EAST", "tunnel-east.orvantis.cloud",
        std::chrono::system_clock::time_point(std::chrono::seconds(1776772992)), "", "site-pc-7",
        "1.2.3"};
    const auto json = nlohmann::json::parse(report::report_json(report, context, 42.5));
    const auto started = context.finished_at - std::chrono::milliseconds(42'500);
    EXPECT_EQ(json["run"], (nlohmann::json{{"started_at", report::iso8601_time_text(started)},
                                           {"duration_s", 42.5},
                                           {"program_version", "1.2.3"},
                                           {"hostname", "site-pc-7"}}));
    EXPECT_EQ(json["speed_skipped"], false);

    report.speed_results.reset();
    report.speed_skipped = true;
    const auto skipped = nlohmann::json::parse(report::report_json(report, context, 1.0));
    EXPECT_TRUE(skipped["speed_results"].is_null());
    EXPECT_TRUE(skipped["speed_error"].is_null());
    EXPECT_TRUE(skipped["capacity"].is_null());
    EXPECT_EQ(skipped["capacity_text"], SPEEDTEST_SKIPPED);
    ASSERT_EQ(skipped["findings"].size(), 1U);
    EXPECT_EQ(skipped["findings"][0]["check"], "speedtest");
    EXPECT_EQ(skipped["findings"][0]["severity"], "warning");
}

// The lines after "Findings", each stripped of its indent and joined by spaces.
std::string findings_section(const std::string& text) {
    const auto start = text.find("\nFindings\n");
    if (start == std::string::npos) {
        return "";
    }
    std::istringstream lines(text.substr(start + 10));
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), TERMINAL_WIDTH) << line;
        const auto first = line.find_first_not_of(' ');
        joined += (joined.empty() ? "" : " ") + line.substr(first == std::string::npos ? 0 : first);
    }
    return joined;
}

TEST(ReportText, FindingsSectionOnlyWhenThereAreAny) {
    EXPECT_EQ(report_text(passing_report(), "EAST").find("Findings"), std::string::npos);

    const std::string text = report_text(udp_filtered_report(), "EAST");
    EXPECT_NE(text.find("\nFindings\n  Tunnel UDP  ERROR    No answer on UDP 1194 or 1294"),
              std::string::npos)
        << text;
    const std::string section = findings_section(text);
    EXPECT_NE(section.find(UDP_FINDING), std::string::npos) << section;
    EXPECT_NE(section.find("Next step: Ask the site's IT to allow outbound UDP 1194 and 1294 to "
                           "these addresses."),
              std::string::npos)
        << section;
}

TEST(ReportJson, FindingsAndAddressesTried) {
    const auto passing = nlohmann::json::parse(run({"--json"}, passing_report).out);
    EXPECT_EQ(passing["findings"], nlohmann::json::array());

    const auto json = nlohmann::json::parse(run({"--json"}, udp_filtered_report).out);
    EXPECT_EQ(json["udp_results"][1]["addresses_tried"],
              (nlohmann::json{"2001:db8::7", "198.51.100.7"}));
    ASSERT_EQ(json["findings"].size(), 1U);
    const auto& finding = json["findings"][0];
    EXPECT_EQ(finding["check"], "udp");
    EXPECT_EQ(finding["severity"], "error");
    EXPECT_TRUE(finding["text"].get<std::string>().starts_with(UDP_FINDING));
    EXPECT_EQ(finding["next_step"],
              "Ask the site's IT to allow outbound UDP 1194 and 1294 to these addresses.");
}

TEST(ReportFamilies, EachFamilyOfAPortInTextJsonAndMetrics) {
    const AssessmentReport report = udp_dropped_over_ipv6_report();
    const std::string text = report_text(report, "EAST");
    EXPECT_NE(text.find("  Tunnel UDP  FAIL  Failed ports: 1194, 1294\n"
                        "              UDP 1194: IPv6 2001:db8::7 inconclusive 2003.1 ms \u00b7 IPv4\n"
                        "              198.51.100.7 reachable 1.2 ms\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("TCP 443:"), std::string::npos) << "one family: no line of its own";

    const auto json = nlohmann::json::parse(run({"--json"}, [&] { return report; }).out);
    EXPECT_EQ(json["udp_results"][1]["families"],
              (nlohmann::json{{{"family", "IPv6"},
                               {"address", "2001:db8::7"},
                               {"status", "inconclusive"},
                               {"latency_ms", 2003.1}},
                              {{"family", "IPv4"},
                               {"address", "198.51.100.7"},
                               {"status", "reachable"},
                               {"latency_ms", 1.2}}}));
    EXPECT_EQ(json["findings"][0]["text"],
              "No answer on UDP 1194 or 1294 over IPv6 (2001:db8::7); over IPv4 (198.51.100.7) "
              "the gateway answered. Cameras that connect over IPv4 will reach it.");

    const std::string metrics = report_prometheus(
        report, report::report_context("EAST", std::chrono::system_clock::now()), 1.0);
    const std::string labels = "region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\","
                               "protocol=\"udp\",port=\"1294\"";
    EXPECT_NE(metrics.find("site_assessment_port_family_reachable{" + labels +
                           ",family=\"IPv6\",address=\"2001:db8::7\"} 0\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("site_assessment_port_family_reachable{" + labels +
                           ",family=\"IPv4\",address=\"198.51.100.7\"} 1\n"),
              std::string::npos);
    EXPECT_NE(metrics.find("site_assessment_speedtest_server_info{region=\"EAST\",gateway=\"tunnel-"
                           "east.orvantis.cloud\",network=\"speedtest.net\",family=\"IPv6\","
                           "address=\"2001:db8::9\"} 1\n"),
              std::string::npos);
}

using testing::file_contents;
using testing::TemporaryDirectory;

TEST(RunCli, WritesTheReportAndTheMetricsBesidesPrintingTheResults) {
    const TemporaryDirectory directory;
    const std::string html = directory.file("site.html");
    const std::string metrics = directory.file("site.prom");
    const Outcome outcome = run({"--report", html, "--prometheus", metrics}, udp_filtered_report);
    EXPECT_EQ(outcome.status, EXIT_CHECK_FAILED);
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(outcome.out.starts_with("SITE ASSESSMENT TOOL\n"));

    const std::string page = file_contents(html);
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    EXPECT_NE(page.find(UDP_FINDING), std::string::npos);
    EXPECT_NE(
        file_contents(metrics).find("site_assessment_check_pass{region=\"EAST\",gateway=\"tunnel-"
                                    "east.orvantis.cloud\",check=\"udp\"} 0\n"),
        std::string::npos);
    EXPECT_EQ(directory.names(), (std::vector<std::string>{"site.html", "site.prom"}))
        << "no temporary file is left behind";
}

TEST(RunCli, AFileThatCannotBeWrittenExitsThreeAndKeepsTheResults) {
    const TemporaryDirectory directory;
    const std::string metrics = directory.file("site.prom");
    const std::string missing = directory.file("no/such/dir/site.html");
    const Outcome outcome =
        run({"--json", "--report", missing, "--prometheus", metrics}, passing_report);
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err,
              "site-assessment-cli: could not write " + missing + ": No such file or directory\n");
    EXPECT_EQ(nlohmann::json::parse(outcome.out)["overall_ok"], true) << "the results still print";
    EXPECT_NE(file_contents(metrics).find("site_assessment_pass{"), std::string::npos)
        << "the other file is written all the same";
}

// Sets the umask for the scope.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(RunCli, AnErrorThatEndsTheRunStillRewritesTheMetrics) {
    const TemporaryDirectory directory;
    const std::string metrics = directory.file("site.prom");
    const std::string page = directory.file("site.html");
    const std::string last_night = "site_assessment_pass{region=\"EAST\"} 1\n";

    struct Case {
        const char* name;
        std::function<AssessmentReport()> assessment;
        int status;
        std::string metrics_after;  // empty: the failed run's metrics
    };
    const Case cases[] = {
        {"an error ends the run",
         []() -> AssessmentReport { throw std::runtime_error("no entropy"); }, EXIT_RUN_FAILED,
         ""},
        {"stopped on purpose: nothing is written",
         []() -> AssessmentReport { throw AssessmentStopped(); }, EXIT_STOPPED, last_night},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(metrics) << last_night;
        ASSERT_EQ(::chmod(metrics.c_str(), 0644), 0);
        const Umask strict(077);
        const Outcome outcome =
            run({"--json", "--report", page, "--prometheus", metrics}, c.assessment);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_EQ(outcome.out, "");
        EXPECT_FALSE(std::filesystem::exists(page)) << "a run without results has no report";
        const std::string text = file_contents(metrics);
        if (!c.metrics_after.empty()) {
            EXPECT_EQ(text, c.metrics_after);
            continue;
        }
        const std::string site = "{region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\"}";
        EXPECT_NE(text.find("\nsite_assessment_run_success" + site + " 0\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("\nsite_assessment_run_timestamp_seconds" + site + " "),
                  std::string::npos);
        EXPECT_NE(text.find("\nsite_assessment_run_duration_seconds" + site + " "),
                  std::string::npos);
        for (const char* stale : {"site_assessment_pass", "site_assessment_check_pass",
                                  "site_assessment_port_", "site_assessment_findings"}) {
            EXPECT_EQ(text.find(stale), std::string::npos) << stale << " is stale";
        }
        struct stat status {};
        ASSERT_EQ(::stat(metrics.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644U) << "the collector can still read it";
    }
}

TEST(ReportPrometheus, GaugesWithUnitsAndEscapedLabels) {
    AssessmentReport report = passing_report();
    report.speed_results->network = "net \"A\"\\\nB";
    report.speed_results->ping_ms_raw = 12.5;
    report.speed_results->download_mbps_raw = 93.4;
    report.speed_results->jitter_ms = 1.5;
    report.speed_results->download_latency_ms.reset();  // not measured here
    report.speed_results->upload_latency_ms.reset();
    const report::ReportContext context{
        "WEST",
        "tunnel-west.orvantis.cloud",
        std::chrono::system_clock::time_point(std::chrono::seconds(1776000000)),
        "",
        "",
        ""};
    const std::string text = report_prometheus(report, context, 31.25);
    const std::string site = "region=\"WEST\",gateway=\"tunnel-west.orvantis.cloud\"";
    const std::string network = site + ",network=\"net \\\"A\\\"\\\\\\nB\"";
    for (const std::string& line : {
             std::string("# TYPE site_assessment_pass gauge"),
             "site_assessment_pass{" + site + "} 1",
             "site_assessment_check_pass{" + site + ",check=\"speedtest\"} 1",
             "site_assessment_findings{" + site + ",severity=\"error\"} 0",
             "site_assessment_port_reachable{" + site + ",protocol=\"udp\",port=\"1294\"} 1",
             "site_assessment_port_latency_seconds{" + site +
                 ",protocol=\"tcp\",port=\"443\"} 0.03",
             "site_assessment_dns_lookup_seconds{" + site + "} 0.0234",
             "site_assessment_ping_seconds{" + network + "} 0.0125",
             "site_assessment_jitter_seconds{" + network + "} 0.0015",
             "site_assessment_download_bytes_per_second{" + network + "} 11675000",
             "site_assessment_upload_bytes_per_second{" + network + "} 2505000",
             "site_assessment_cameras{" + network + ",recording=\"cloud\"} 7",
             "site_assessment_speedtest_bytes{" + network + ",direction=\"download\"} 118000000",
             "site_assessment_speedtest_bytes{" + network + ",direction=\"upload\"} 25000000",
             "site_assessment_run_success{" + site + "} 1",
             "site_assessment_run_timestamp_seconds{" + site + "} 1776000000",
             "site_assessment_run_duration_seconds{" + site + "} 31.25",
         }) {
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
    EXPECT_EQ(text.find("latency_seconds{" + network), std::string::npos)
        << "no loaded latency was measured";

    AssessmentReport skipped = passing_report();
    skipped.speed_results.reset();
    skipped.speed_skipped = true;
    const std::string without_speed = report_prometheus(skipped, context, 1.0);
    for (const char* absent : {"check=\"speedtest\"", "site_assessment_speedtest_bytes",
                               "site_assessment_cameras", "site_assessment_upload_"}) {
        EXPECT_EQ(without_speed.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(without_speed.find("site_assessment_findings{" + site + ",severity=\"warning\"} 1\n"),
              std::string::npos)
        << "the skipped speed test's warning";
}

}  // namespace
}  // namespace site_assessment::cli
