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
#include "sample_reports.hpp"
#include "site_assessment_report/report_context.hpp"
#include "temporary_directory.hpp"

namespace site_assessment::cli {
namespace {

using namespace sample_reports;

struct Outcome {
    int status;
    std::string out;
    std::string err;
    std::vector<std::string> keys_run;
    std::vector<SpeedtestNetworkChoice> networks_run;
    std::vector<AddressFamily> families_run;
    std::vector<bool> speedtests_run;
    std::vector<SpeedtestRoute> routes_run;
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
        outcome.routes_run.push_back(options.speedtest_route);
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
        {{"--proxy", "off"}, "unknown --proxy value 'off' (values: env, none)"},
        {{"--proxy"}, "--proxy needs a value (values: env, none)"},
    };
    for (const auto& c : cases) {
        const Outcome outcome = run(c.args, passing_report);
        EXPECT_EQ(outcome.status, EXIT_USAGE) << c.message;
        EXPECT_EQ(outcome.err,
                  "site-assessment-cli: " + c.message + "\nTry 'site-assessment-cli --help'.\n");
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
            const auto args =
                json ? std::vector<std::string_view>{"--json"} : std::vector<std::string_view>{};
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

TEST(RunCli, AFamilyTheComputerLacksEndsTheRun) {
    const Outcome outcome = run({"--ip", "6"}, []() -> AssessmentReport {
        throw AddressFamilyUnavailable(AddressFamily::ipv6);
    });
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err,
              "site-assessment-cli: --ip 6: this computer has no IPv6 address (loopback and "
              "link-local aside), so nothing can be tested over IPv6\n");
    EXPECT_EQ(outcome.out, "");
}

TEST(RunCli, TheSpeedTestSwitchReachesTheRun) {
    EXPECT_EQ(run({"--speedtest", "off"}, passing_report).speedtests_run, std::vector<bool>{false});
    EXPECT_EQ(run({}, passing_report).speedtests_run, std::vector<bool>{true});
}

TEST(RunCli, TheProxySwitchReachesTheRun) {
    using enum SpeedtestRoute;
    EXPECT_EQ(run({"--proxy", "none"}, passing_report).routes_run, std::vector{direct});
    EXPECT_EQ(run({"--proxy=env"}, passing_report).routes_run, std::vector{environment});
    EXPECT_EQ(run({}, passing_report).routes_run, std::vector{environment});
}

TEST(RunCli, AnEscapedErrorExitsThreeWithItsMessage) {
    const Outcome outcome = run(
        {"--region", "WEST"}, []() -> AssessmentReport { throw std::runtime_error("no entropy"); });
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err, "site-assessment-cli: Assessment failed: no entropy\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.keys_run, std::vector<std::string>{"WEST"});
}

TEST(RunCli, ProgressOnlyWhenStderrIsATerminal) {
    const auto with_progress = [](const std::string&, const AssessmentOptions&,
                                  const AssessmentProgress& progress) {
        report_progress(progress, StepStarted{AssessmentStep::speed_test});
        report_progress(progress, SpeedtestRate{SpeedtestPhase::download, 45.25});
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
        progress(StepStarted{AssessmentStep::speed_test});
        progress(SpeedtestNetworkStarted{"speedtest.net"});
        progress(SpeedtestRate{SpeedtestPhase::choosing_server, 0.0});
        progress(SpeedtestNetworkStarted{"Cloudflare"});
        progress(SpeedtestRate{SpeedtestPhase::choosing_server, 0.0});
        progress(SpeedtestRate{SpeedtestPhase::download, 45.25});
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
    EXPECT_EQ(json["speed_network_failures"],
              (nlohmann::json{{{"network", "speedtest.net"},
                               {"error", "server list https://www.speedtest.net/: HTTP status 403"},
                               {"cause", nullptr}},
                              {{"network", "Cloudflare"},
                               {"error", "Latency test against speed.cloudflare.com failed"},
                               {"cause", nullptr}}}));
    EXPECT_TRUE(json["capacity"].is_null());
    for (const char* absent :
         {"network_cause", "host_network", "connectivity_check", "speedtest_proxy"}) {
        EXPECT_TRUE(json[absent].is_null()) << absent;
    }
    EXPECT_EQ(json["capacity_text"], "Speedtest unavailable: bad \xef\xbf\xbd byte");
}

TEST(ReportJson, SpeedResultsAndCapacity) {
    const Outcome outcome = run({"--json"}, passing_report);
    EXPECT_EQ(outcome.status, EXIT_ALL_PASSED);
    const auto json = nlohmann::json::parse(outcome.out);
    EXPECT_EQ(json["speed_results"], (nlohmann::json{{"ping", "12 ms"},
                                                     {"download", "93.4 Mbps"},
                                                     {"upload", "21.0 Mbps"},
                                                     {"server", "ACME - Lyon, FR"},
                                                     {"upload_mbps_raw", 21.04},
                                                     {"network", "speedtest.net"},
                                                     {"jitter_ms", 2.4},
                                                     {"ping_low_ms", 10.9},
                                                     {"ping_high_ms", 16.5},
                                                     {"download_loss", nullptr},
                                                     {"upload_loss",
                                                      {{"ratio", 0.0002},
                                                       {"method", "retransmitted bytes"},
                                                       {"counted", 25600000},
                                                       {"lossy", 5120}}},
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
    EXPECT_EQ(json["capacity"], (nlohmann::json{{"cloud", "7"}, {"edge", "21"}}));
    EXPECT_EQ(json["udp_detail"], "48.0 ms avg");
    EXPECT_EQ(json["dns_detail"], "23.4 ms");
    // Numbers never depend on the locale.
    EXPECT_NE(outcome.out.find("\"upload_mbps_raw\": 21.04"), std::string::npos);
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
        std::vector<std::string_view> more_args{};
    };
    const Case cases[] = {
        {"an error ends the run",
         []() -> AssessmentReport { throw std::runtime_error("no entropy"); }, EXIT_RUN_FAILED, ""},
        {"the family asked for is missing before anything is measured",
         []() -> AssessmentReport { throw AddressFamilyUnavailable(AddressFamily::ipv6); },
         EXIT_RUN_FAILED,
         "",
         {"--ip", "6"}},
        {"stopped on purpose: nothing is written",
         []() -> AssessmentReport { throw AssessmentStopped(); }, EXIT_STOPPED, last_night},
        {"a usage error: nothing is run or written",
         passing_report,
         EXIT_USAGE,
         last_night,
         {"--ip", "5"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(metrics) << last_night;
        ASSERT_EQ(::chmod(metrics.c_str(), 0644), 0);
        const Umask strict(077);
        std::vector<std::string_view> args{"--json", "--report", page, "--prometheus", metrics};
        args.insert(args.end(), c.more_args.begin(), c.more_args.end());
        const Outcome outcome = run(args, c.assessment);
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

}  // namespace
}  // namespace site_assessment::cli
