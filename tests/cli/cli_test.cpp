/*
 * Drives the command-line program in process and checks what it prints, writes and returns. run()
 * passes arguments to run_cli() with a fake runner that records the options it was handed and then
 * returns or throws what the test supplies, in place of a real assessment. Tests that need
 * progress events or a server list call run_cli() directly. The assertions cover argument parsing,
 * exit statuses, exact error texts, progress output, the JSON document and the files behind
 * --report and --prometheus, which are written inside a TemporaryDirectory.
 */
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

// What one call of run() left behind. The vectors gain one entry per call of the runner, so an
// empty keys_run proves that the command line ended before any assessment, and a match with a
// one-element vector proves that there was exactly one.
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

// The options are recorded before assessment() is called, so they are kept even when it throws.
// Such an exception passes through the fake runner into run_cli(), which has to turn it into a
// status and a message; if it escaped from there, the test itself would fail.
Outcome run(std::vector<std::string_view> args, std::function<AssessmentReport()> assessment,
            bool err_is_terminal = false) {
    std::ostringstream out;
    std::ostringstream err;
    Outcome outcome;
    const AssessmentRunner runner = [&](const std::string& key, const AssessmentProgress&,
                                        const AssessmentOptions& options) {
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

// The last two fields of Case have defaults, so shorter rows expect an automatic network and the
// speed test on. When a switch is repeated the later one counts: WEST and then EAST yields EAST,
// and --speedtest=off followed by --speedtest=on leaves the test on.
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
        // Words in any letter case.
        {{"--region", "west"}, "WEST", false, false, false},
        {{"--region=East", "--network", "Cloudflare"}, "EAST", false, false, false, cloudflare},
        {{"--network=SpeedTest.NET", "--speedtest", "OFF"},
         "EAST",
         false,
         false,
         false,
         speedtest_net,
         false},
        // --server keeps to speedtest.net.
        {{"--server", "1234"}, "EAST", false, false, false, speedtest_net},
    };
    for (const auto& c : cases) {
        const CliOptions options = parse_arguments(c.args);
        EXPECT_EQ(options.run.network, c.network);
        EXPECT_EQ(options.run.speedtest, c.speedtest);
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
    // The argument after --report is taken as its value whatever it starts with, so --json.html is
    // a path here and not an unknown option.
    EXPECT_EQ(parse_arguments({{"--report", "--json.html"}}).report_path, "--json.html")
        << "a file name may start with a dash";
}

// What counts is the end of the file name, in any letter case. site.json.txt therefore fails on
// .txt, reports.json/site fails because the dot belongs to the folder, and .json alone is a name
// without an extension.
TEST(ParseArguments, TheReportFilesExtensionChoosesWhatIsWritten) {
    struct Case {
        std::string path;
        std::optional<ReportFormat> format;  // none: a usage error
    };
    const Case cases[] = {
        {"site.html", ReportFormat::html},
        {"/srv/site.HTM", ReportFormat::html},
        {"reports.d/site.Json", ReportFormat::json},
        {"site.pdf", std::nullopt},
        {"site", std::nullopt},
        {"site.json.txt", std::nullopt},
        {"reports.json/site", std::nullopt},
        {".json", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // The views in args point into c.path, which outlives them because cases lives to the end
        // of the test.
        const std::vector<std::string_view> args{"--report", c.path};
        if (c.format) {
            EXPECT_EQ(parse_arguments(args).report_format, *c.format);
            continue;
        }
        const Outcome outcome = run(args, passing_report);
        EXPECT_EQ(outcome.status, EXIT_USAGE);
        EXPECT_EQ(outcome.err, "site-assessment-cli: --report " + c.path +
                                   ": the file name must end in .html, .htm or .json, which "
                                   "choose what is written (a PDF report is saved from the "
                                   "window)\nTry 'site-assessment-cli --help'.\n");
        EXPECT_TRUE(outcome.keys_run.empty());
    }
}

// The messages are compared whole, with the program's name and the closing hint, so new wording in
// the parser has to be repeated here. A missing and an empty value can differ: --region alone
// needs a value, while --region= names the unknown region ''. For file names the two share one
// message.
TEST(RunCli, UsageErrorsExitTwoWithoutRunning) {
    struct Case {
        std::vector<std::string_view> args;
        std::string message;
    };
    // --jsonx, --networks and --reportx begin with the letters of a real switch, so matching by
    // prefix would wrongly accept them. The last rows hold switches that are valid alone but
    // clash: --server with Cloudflare, and --list-servers with Cloudflare, --json or --server.
    const Case cases[] = {
        {{"--region=NORTH"}, "unknown region 'NORTH' (regions: EAST, WEST)"},
        {{"--region="}, "unknown region '' (regions: EAST, WEST)"},
        {{"--region"}, "--region needs a value (regions: EAST, WEST)"},
        {{"--host", "x"}, "unknown option '--host'"},
        {{"--jsonx"}, "unknown option '--jsonx'"},
        {{"WEST"}, "unexpected argument 'WEST'"},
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
        {{"--proxy", "NONE!"}, "unknown --proxy value 'NONE!' (values: env, none)"},
        {{"--server"}, "--server needs a value (a server id that --list-servers shows)"},
        {{"--server", "12 34"},
         "unknown server id '12 34' (--server takes an id that --list-servers shows)"},
        {{"--server=../x"},
         "unknown server id '../x' (--server takes an id that --list-servers shows)"},
        {{"--server", "1", "--network", "cloudflare"},
         "--server goes with --network speedtest.net (Cloudflare's network chooses its edge "
         "itself)"},
        {{"--list-servers", "--network=cloudflare"},
         "--list-servers lists speedtest.net's servers (Cloudflare's network chooses its edge "
         "itself)"},
        {{"--list-servers", "--json"},
         "--list-servers measures nothing and writes no report: it takes only --ip and --proxy"},
        {{"--list-servers", "--server", "1"},
         "--list-servers measures nothing and writes no report: it takes only --ip and --proxy"},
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
    // --version wins over --json here: the output is the bare version line, with no document. The
    // number is spelled out below, so raising the version means changing this test.
    const Outcome version = run({"--version", "--json"}, passing_report);
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "site-assessment-cli 0.1.0\n");
    EXPECT_TRUE(help.keys_run.empty());
    EXPECT_TRUE(version.keys_run.empty());
}

// The verdict rests on UDP, TCP and DNS; a speed test that fails alone leaves the status at
// EXIT_ALL_PASSED. Each case changes a passing report and is run both as text and as JSON, because
// the output format must not affect the status.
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

// With no --ip the runner gets AddressFamily::any. The last row repeats the switch, 6 and then 4,
// and the later value must win.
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

// A missing address family counts as a failed run and not as a usage error: --ip 6 is a valid
// argument that this computer cannot meet. Its message starts with the switch, without the
// "Assessment failed" that precedes other errors from the runner.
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

// env is also the default: leaving --proxy out and passing env give the same environment route,
// while none asks for the direct one.
TEST(RunCli, TheProxySwitchReachesTheRun) {
    using enum SpeedtestRoute;
    EXPECT_EQ(run({"--proxy", "none"}, passing_report).routes_run, std::vector{direct});
    EXPECT_EQ(run({"--proxy=env"}, passing_report).routes_run, std::vector{environment});
    EXPECT_EQ(run({}, passing_report).routes_run, std::vector{environment});
}

// An exception that the runner lets through becomes EXIT_RUN_FAILED, with its what() text behind a
// fixed prefix. Without --json standard output stays empty; with it the reason is also written
// there as a document, as AnErrorThatEndsTheRunStillRewritesTheMetrics expects.
TEST(RunCli, AnEscapedErrorExitsThreeWithItsMessage) {
    const Outcome outcome = run(
        {"--region", "WEST"}, []() -> AssessmentReport { throw std::runtime_error("no entropy"); });
    EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
    EXPECT_EQ(outcome.err, "site-assessment-cli: Assessment failed: no entropy\n");
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.keys_run, std::vector<std::string>{"WEST"});
}

// The same two events are sent with stderr as a terminal and as a plain stream. The plain stream
// must stay empty, while the results on standard output start the same way in both runs.
TEST(RunCli, ProgressOnlyWhenStderrIsATerminal) {
    const auto with_progress = [](const std::string&, const AssessmentProgress& progress,
                                  const AssessmentOptions&) {
        report_progress(progress, StepStarted{AssessmentStep::speed_test, {}});
        // 45.25 has an exact binary form and lies halfway between 45.2 and 45.3; the expected text
        // takes the even digit, 45.2.
        report_progress(progress, SpeedtestRate{SpeedtestPhase::download, 45.25});
        return passing_report();
    };
    for (const bool terminal : {false, true}) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(run_cli({}, CliStreams{out, err, terminal}, with_progress), 0);
        if (terminal) {
            EXPECT_NE(err.str().find("Speedtest: download 45.2 Mbps"), std::string::npos);
            // The carriage return goes back to the first column and the escape sequence clears to
            // the end of the line. They have to come last, or progress text would stay on the
            // terminal.
            EXPECT_TRUE(err.str().ends_with("\r\x1b[K")) << "the live line is erased";
        } else {
            EXPECT_EQ(err.str(), "");
        }
        EXPECT_TRUE(out.str().starts_with("SITE ASSESSMENT TOOL\n"));
    }
}

// Once a network has announced itself, its name appears in the lines that follow, and a second
// announcement replaces the first. The events play a fallback: speedtest.net gets as far as
// choosing a server, then Cloudflare starts over and measures.
TEST(RunCli, ProgressNamesTheNetworkThatMeasures) {
    const auto falling_back = [](const std::string&, const AssessmentProgress& progress,
                                 const AssessmentOptions&) {
        progress(StepStarted{AssessmentStep::speed_test, {}});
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
    // Each line must follow the return-and-clear sequence, since a short line written over a
    // longer one would leave the old tail on show. The order of the lines is not checked, because
    // each search begins at the start of the text.
    for (const char* line :
         {"Speedtest: starting...", "Speedtest (speedtest.net): choosing server",
          "Speedtest (Cloudflare): starting...", "Speedtest (Cloudflare): choosing server",
          "Speedtest (Cloudflare): download 45.2 Mbps"}) {
        EXPECT_NE(err.str().find(std::string("\r\x1b[K") + line), std::string::npos) << line;
    }
}

// The thrown text holds the C1 control U+009B (bytes c2 9b), which some terminals take as the
// start of a control sequence, and the right-to-left override U+202E (bytes e2 80 ae). Each
// becomes one question mark, not one per byte.
TEST(RunCli, AnEscapedErrorIsShownSafely) {
    const Outcome outcome = run({}, []() -> AssessmentReport {
        // The literal is split after \x9b because a hex escape takes in all the hex digits that
        // follow, so the 2 of 2J would be read as part of it.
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
    // The byte 0xff cannot occur in UTF-8, and JSON text has to be valid UTF-8, so the output must
    // hold the replacement character U+FFFD instead, whose bytes are ef bf bd.
    report.speed_error = std::string("bad \xff byte");
    report.speed_network_failures = {
        {"speedtest.net", "server list https://www.speedtest.net/: HTTP status 403"},
        {"Cloudflare", "Latency test against speed.cloudflare.com failed"}};
    const Outcome outcome = run({"--json", "--region", "WEST"}, [&] { return report; });
    EXPECT_EQ(outcome.status, EXIT_CHECK_FAILED);
    // Being const matters: looking up a missing key in a non-const document adds it as null, and
    // the null checks below would then pass for a key that was not written.
    const auto json = nlohmann::json::parse(outcome.out);

    // The region and the gateway follow the --region argument, while the test results come from
    // the sample report as they are; hence the east target further down.
    EXPECT_EQ(json["region"], "WEST");
    EXPECT_EQ(json["gateway"], "tunnel-west.orvantis.cloud");
    EXPECT_EQ(json["udp_ok"], true);
    EXPECT_EQ(json["tcp_ok"], false);
    EXPECT_EQ(json["tcp_detail"], "Failed port: 444");
    EXPECT_EQ(json["dns_ok"], true);
    EXPECT_EQ(json["dns_detail"], "--");
    EXPECT_EQ(json["overall_ok"], false);
    const auto& tcp = json["tcp_results"][1];
    // Compared as a whole object, so a key added to a test result fails here just as a changed
    // value does. Lists without entries are [] and not null.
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
    // Without speed results there is no upload rate to work out a capacity from, so capacity is
    // null and capacity_text gives the reason instead.
    EXPECT_TRUE(json["capacity"].is_null());
    for (const char* absent :
         {"network_cause", "host_network", "connectivity_check", "speedtest_proxy"}) {
        EXPECT_TRUE(json[absent].is_null()) << absent;
    }
    EXPECT_EQ(json["capacity_text"], "Speedtest unavailable: bad \xef\xbf\xbd byte");
}

// The document holds display texts beside raw numbers: the upload text 21.0 Mbps goes with
// upload_mbps_raw 21.04. In upload_loss the ratio is lossy over counted, 5120 / 25600000 = 0.0002.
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
    // Stops the test on a wrong count, because the next line reads element 0, which an empty array
    // does not have.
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

// The files come in addition to the text on standard output, and a failed check does not hold them
// back: the status is EXIT_CHECK_FAILED and both are still written.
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

// An output that cannot be written has to be noticed before the runner is called, so that a long
// measurement is not thrown away at the end. The reason is still delivered on stderr and as
// run_error in the JSON document, and the metrics file, whose own folder is writable, records a
// failed run.
TEST(RunCli, AnOutputFolderThatCannotBeWrittenEndsTheRunBeforeItMeasures) {
    const TemporaryDirectory directory;
    const std::string metrics = directory.file("site.prom");
    const std::string read_only = directory.file("read-only");
    std::filesystem::create_directory(read_only);
    ASSERT_EQ(::chmod(read_only.c_str(), 0555), 0);
    struct Case {
        std::string report;
        std::string reason;
    };
    std::vector<Case> cases{
        {directory.file("no/such/dir/site.html"), "No such file or directory"},
        {directory.file("plain-file/site.html"), "Not a directory"},
        {directory.file("folder.json"), "Is a directory"},
    };
    // The cases above hold just the paths; what they run into is made here: a plain file used as a
    // folder, and a folder that bears the report's name.
    std::ofstream(directory.file("plain-file")) << "a file";
    std::filesystem::create_directory(directory.file("folder.json"));
    if (::geteuid() != 0) {  // root may write anywhere
        cases.push_back({read_only + "/site.html", "Permission denied"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.report);
        // Removed first, so that metrics left by the previous case cannot satisfy the check at the
        // end of the loop. In the first round there is no such file, which remove() does not treat
        // as an error.
        std::filesystem::remove(metrics);
        const Outcome outcome =
            run({"--json", "--report", c.report, "--prometheus", metrics}, passing_report);
        EXPECT_EQ(outcome.status, EXIT_RUN_FAILED);
        EXPECT_TRUE(outcome.keys_run.empty()) << "nothing is measured";
        EXPECT_EQ(outcome.err, "site-assessment-cli: could not write " + c.report + ": " +
                                   c.reason + "; nothing was measured\n");
        const auto document = nlohmann::json::parse(outcome.out);
        EXPECT_EQ(document["run_error"],
                  "could not write " + c.report + ": " + c.reason + "; nothing was measured");
        EXPECT_NE(file_contents(metrics).find("site_assessment_run_success{"), std::string::npos)
            << "the metrics say that the run failed";
    }
}

// One file can be named in several ways: the same text, a path through .., extra separators and
// dots, or a symbolic link. Each must be recognised, or one output would overwrite the other.
TEST(RunCli, OneFileNamedForTwoOutputsIsAUsageError) {
    const TemporaryDirectory directory;
    const std::string report = directory.file("site.json");
    std::ofstream(report) << "{}";
    std::filesystem::create_symlink(report, directory.file("link.json"));
    // The folder sub does not exist, so the operating system could not follow that path; the
    // comparison has to take out the .. by itself.
    for (const std::string& metrics :
         {report, directory.file("sub/../site.json"), directory.path() + "//./site.json",
          directory.file("link.json")}) {
        SCOPED_TRACE(metrics);
        const Outcome outcome = run({"--report", report, "--prometheus", metrics}, passing_report);
        EXPECT_EQ(outcome.status, EXIT_USAGE);
        EXPECT_EQ(outcome.err,
                  "site-assessment-cli: --report and --prometheus name the same file " + report +
                      "\nTry 'site-assessment-cli --help'.\n");
        EXPECT_TRUE(outcome.keys_run.empty());
    }
    // The old content is still there, so the command was refused before either output touched the
    // file.
    EXPECT_EQ(file_contents(report), "{}");
}

// Sets the umask for the scope.
struct Umask {
    // umask() returns the mask it replaces, which is what the destructor puts back. The mask
    // belongs to the whole process, so without the reset it would carry over into later tests.
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// Two kinds of ending are told apart. A run that fails replaces the metrics with ones that say so,
// because the earlier pass would otherwise go on being collected; a deliberate stop and a usage
// error leave the old content in place.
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
        // From here on a newly created file would get mode 0600, which is 0666 without the bits of
        // 077. The metrics file was set to 0644 just before, so finding 0644 at the end shows that
        // the rewrite did not fall back to what the mask allows.
        const Umask strict(077);
        std::vector<std::string_view> args{"--json", "--report", page, "--prometheus", metrics};
        args.insert(args.end(), c.more_args.begin(), c.more_args.end());
        const Outcome outcome = run(args, c.assessment);
        EXPECT_EQ(outcome.status, c.status);
        EXPECT_FALSE(std::filesystem::exists(page)) << "a run without results has no report";
        const std::string text = file_contents(metrics);
        // Rows that name the expected content end here; the checks below are for failed runs,
        // whose metrics hold a time and a duration and so cannot be compared whole.
        if (!c.metrics_after.empty()) {
            EXPECT_EQ(text, c.metrics_after);
            EXPECT_EQ(outcome.out, "");
            continue;
        }
        // The pipeline still gets its one document, with the reason the run ended.
        const auto document = nlohmann::json::parse(outcome.out);
        EXPECT_EQ(document["overall_ok"], false);
        // The document and stderr must carry the same reason; stderr adds the program's name in
        // front and a line break behind.
        EXPECT_EQ("site-assessment-cli: " + document["run_error"].get<std::string>() + "\n",
                  outcome.err);
        const std::string site = "{region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\"}";
        // The leading line break ties the match to the start of a line. The timestamp and the
        // duration below change from run to run, so their names and labels are looked for without
        // a value.
        EXPECT_NE(text.find("\nsite_assessment_run_success" + site + " 0\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("\nsite_assessment_run_timestamp_seconds" + site + " "),
                  std::string::npos);
        EXPECT_NE(text.find("\nsite_assessment_run_duration_seconds" + site + " "),
                  std::string::npos);
        // These are searched as parts of names, so site_assessment_port_ covers a whole group of
        // metrics. A result metric in this file would pass off a value that the failed run did not
        // measure as a current one.
        for (const char* stale : {"site_assessment_pass", "site_assessment_check_pass",
                                  "site_assessment_port_", "site_assessment_findings"}) {
            EXPECT_EQ(text.find(stale), std::string::npos) << stale << " is stale";
        }
        struct stat status {};
        ASSERT_EQ(::stat(metrics.c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 0777, 0644U) << "the collector can still read it";
    }
}

// Each case is run four times: as text, with --json and --prometheus, with an .html report and
// with a .json report. An --ip or --server that was not given looks different in each form: the
// text leaves it out, the JSON has null, and the metric's labels are ip="any" and an empty server.
TEST(RunCli, EveryOutputSaysWhatTheRunWasAskedFor) {
    struct Case {
        std::vector<std::string_view> args;
        std::function<AssessmentReport()> assessment;
        std::string line;     // the text's
        std::string choice;   // how the server was chosen; empty: none
        nlohmann::json json;  // the JSON's
        std::string labels;   // the metric's
    };
    // The network is set in the results as well, because the sentence about the server follows the
    // network that measured and not the --network switch.
    const auto on_cloudflare = [] {
        AssessmentReport report = passing_report();
        report.speed_results->network = "Cloudflare";
        return report;
    };
    // Both fields change together: speed_skipped tells a test that was switched off from one that
    // gave no results, and a skipped test has no results to show.
    const auto skipped = [] {
        AssessmentReport report = passing_report();
        report.speed_results.reset();
        report.speed_skipped = true;
        return report;
    };
    // --server 4711 is given without --network and still turns up as speedtest.net, not auto,
    // because naming a server settles the network.
    const Case cases[] = {
        {{},
         passing_report,
         "--network auto --speedtest on --proxy env",
         "chosen by latency among the five nearest speedtest.net servers",
         {{"network", "auto"},
          {"ip", nullptr},
          {"speedtest", "on"},
          {"proxy", "env"},
          {"server", nullptr}},
         "network=\"auto\",ip=\"any\",speedtest=\"on\",proxy=\"env\",server=\"\""},
        {{"--server", "4711", "--ip", "6", "--proxy", "none"},
         passing_report,
         "--network speedtest.net --ip 6 --speedtest on --proxy none --server 4711",
         "chosen with --server 4711",
         {{"network", "speedtest.net"},
          {"ip", "6"},
          {"speedtest", "on"},
          {"proxy", "none"},
          {"server", "4711"}},
         "network=\"speedtest.net\",ip=\"6\",speedtest=\"on\",proxy=\"none\",server=\"4711\""},
        {{"--network", "cloudflare", "--ip", "4"},
         on_cloudflare,
         "--network cloudflare --ip 4 --speedtest on --proxy env",
         "chosen by Cloudflare's network: its edge nearest this site",
         {{"network", "cloudflare"},
          {"ip", "4"},
          {"speedtest", "on"},
          {"proxy", "env"},
          {"server", nullptr}},
         "network=\"cloudflare\",ip=\"4\",speedtest=\"on\",proxy=\"env\",server=\"\""},
        {{"--speedtest", "off"},
         skipped,
         "--network auto --speedtest off --proxy env",
         "",
         {{"network", "auto"},
          {"ip", nullptr},
          {"speedtest", "off"},
          {"proxy", "env"},
          {"server", nullptr}},
         "network=\"auto\",ip=\"any\",speedtest=\"off\",proxy=\"env\",server=\"\""},
    };
    const TemporaryDirectory directory;
    const std::string page = directory.file("site.html");
    const std::string document = directory.file("site.json");
    const std::string metrics = directory.file("site.prom");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Outcome text = run(c.args, c.assessment);
        // A long line wraps under its value.
        for (std::size_t at;
             (at = text.out.find("\n" + std::string(14, ' '))) != std::string::npos;) {
            // The match is 15 characters long, a line break and the 14 spaces that a label such as
            // "  Options     " takes up, and one space replaces it. The search starts over until
            // no such break is left, so a value wrapped more than once also becomes a single line.
            text.out.replace(at, 15, " ");
        }
        EXPECT_NE(text.out.find("\n  Options     " + c.line + "\n"), std::string::npos) << text.out;
        // The line must be there exactly when the case expects a choice; comparing the two truth
        // values covers both directions.
        EXPECT_EQ(text.out.find("Test server") != std::string::npos, !c.choice.empty());
        if (!c.choice.empty()) {
            EXPECT_NE(text.out.find("\n  Test server " + c.choice + "\n"), std::string::npos);
        }

        // args starts again from the case's own arguments for each run, so the outputs asked for
        // in one do not carry over into the next.
        std::vector<std::string_view> args = c.args;
        args.insert(args.end(), {"--json", "--prometheus", metrics});
        nlohmann::json expected = c.json;
        // A default-constructed JSON value is null, so the key is expected even when no server was
        // chosen.
        expected["server_choice"] = c.choice.empty() ? nlohmann::json() : nlohmann::json(c.choice);
        EXPECT_EQ(nlohmann::json::parse(run(args, c.assessment).out)["options"], expected);
        EXPECT_NE(file_contents(metrics).find(
                      "site_assessment_run_options{region=\"EAST\",gateway=\"tunnel-east.orvantis."
                      "cloud\"," +
                      c.labels + "} 1\n"),
                  std::string::npos);

        args = c.args;
        args.insert(args.end(), {"--report", page});
        run(args, c.assessment);
        EXPECT_NE(file_contents(page).find("<td class=\"label\">Options</td><td>" + c.line),
                  std::string::npos);
        args = c.args;
        args.insert(args.end(), {"--report", document});
        run(args, c.assessment);
        EXPECT_EQ(nlohmann::json::parse(file_contents(document))["options"], expected)
            << "a .json report is the JSON document";
    }
}

// --list-servers goes to the lister instead of the runner, which throws here if it is called. The
// values of --ip and --proxy must reach the lister, and it must be asked just once.
TEST(RunCli, ListsTheNearestServersWithoutARun) {
    std::vector<AssessmentOptions> asked;
    const ServerLister lister = [&](const AssessmentOptions& options) {
        asked.push_back(options);
        // The second entry tries the table's edge cases: an escape character, which prints as a
        // question mark, an empty distance, which prints as --, and the ü in Zürich. That letter
        // takes two bytes but one column, so widths must be counted in characters or the columns
        // after Name would be out of line.
        return std::vector<SpeedtestServerEntry>{
            {"4711", "ACME Fibre", "Lyon", "France", "390"},
            {"12", "Ex\x1b[2Jample", "Zürich", "Switzerland", ""},
        };
    };
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string_view> args{"--list-servers", "--ip", "4", "--proxy", "none"};
    const AssessmentRunner never = [](const std::string&,
                                      const AssessmentProgress&) -> AssessmentReport {
        throw std::logic_error("--list-servers runs no assessment");
    };
    EXPECT_EQ(run_cli(args, CliStreams{out, err, false}, never, {}, lister), EXIT_ALL_PASSED);
    EXPECT_EQ(out.str(),
              "ID    Sponsor      Name    Country      Distance\n"
              "4711  ACME Fibre   Lyon    France       390 km\n"
              "12    Ex?[2Jample  Zürich  Switzerland  --\n");
    EXPECT_EQ(err.str(), "");
    ASSERT_EQ(asked.size(), 1U);
    EXPECT_EQ(asked[0].ip, AddressFamily::ipv4);
    EXPECT_EQ(asked[0].speedtest_route, SpeedtestRoute::direct);

    // A lister that throws makes a failed run: its own text follows a phrase that says what was
    // being tried, and standard output stays empty.
    const ServerLister failing = [](const AssessmentOptions&) -> std::vector<SpeedtestServerEntry> {
        throw SpeedtestError("Could not get a list of speed-test servers: HTTP status 403.");
    };
    std::ostringstream no_out;
    std::ostringstream no_err;
    EXPECT_EQ(run_cli({{"--list-servers"}}, CliStreams{no_out, no_err, false}, never, {}, failing),
              EXIT_RUN_FAILED);
    EXPECT_EQ(no_err.str(),
              "site-assessment-cli: could not list the speedtest.net servers: Could not get a "
              "list of speed-test servers: HTTP status 403.\n");
    EXPECT_EQ(no_out.str(), "");
}

// The fourth stream value is false here, for a terminal that takes no control sequences. A line
// cannot be redrawn there, so it is written once and ended: three download rates give one line
// without a figure, and the change to upload gives the next.
TEST(RunCli, ATerminalWithoutControlsGetsProgressLineByLine) {
    const auto with_progress = [](const std::string&, const AssessmentProgress& progress,
                                  const AssessmentOptions&) {
        progress(StepStarted{AssessmentStep::udp_suite, "tunnel-east.orvantis.cloud"});
        progress(StepStarted{AssessmentStep::speed_test, {}});
        progress(SpeedtestNetworkStarted{"speedtest.net"});
        for (const double mbps : {10.0, 20.0, 30.0}) {
            progress(SpeedtestRate{SpeedtestPhase::download, mbps});
        }
        progress(SpeedtestRate{SpeedtestPhase::upload, 5.0});
        return passing_report();
    };
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(run_cli({}, CliStreams{out, err, true, false}, with_progress), 0);
    // Compared in full, so that neither an escape sequence nor a rate in Mbps can slip in
    // unnoticed.
    EXPECT_EQ(err.str(),
              "Tunnel UDP: probing tunnel-east.orvantis.cloud on ports 1194, 1294...\n"
              "Speedtest: starting...\n"
              "Speedtest (speedtest.net): starting...\n"
              "Speedtest (speedtest.net): download\n"
              "Speedtest (speedtest.net): upload\n");
}

}  // namespace
}  // namespace site_assessment::cli
