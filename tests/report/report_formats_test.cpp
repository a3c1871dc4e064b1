/*
 * Renders sample assessment reports as terminal text, JSON, HTML and Prometheus metrics and
 * compares the output with fixed strings. A report test takes a sample report, changes the fields
 * it is about, and joins it with a ReportContext and a duration in run_view; the renderers then
 * work from that view. Names and errors that come from the network are followed through the
 * formats, because each one has its own way to keep them harmless. Values that were not measured
 * must show as missing, not as zero.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "sample_reports.hpp"
#include "site_assessment_report/presentation.hpp"
#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_prometheus.hpp"
#include "site_assessment_report/report_text.hpp"
#include "site_assessment_report/terminal_text.hpp"

namespace site_assessment::report {
namespace {

using namespace sample_reports;

// The text report of a run in region, as the command line prints it.
std::string text_of(const AssessmentReport& report, std::string_view region) {
    // The text expected below holds neither the finish time nor the duration, so the current time
    // and a duration of 0 do not affect the comparison.
    return report_text(run_view(
        report, report_context(region, std::chrono::system_clock::now(), FrontEnd::command_line),
        0));
}

// The lines after "Findings", each stripped of its indent and joined by spaces.
std::string findings_section(const std::string& text) {
    // The leading line feed makes the heading match only at the start of a line. The pattern is 10
    // characters long, so start + 10 is the first character after the heading's own line feed.
    // Without a heading the result is empty.
    const auto start = text.find("\nFindings\n");
    if (start == std::string::npos) {
        return "";
    }
    std::istringstream lines(text.substr(start + 10));
    std::string line;
    std::string joined;
    while (std::getline(lines, line)) {
        // The width is checked here too, so a test that reads the section also covers its
        // wrapping. size() counts bytes, which is stricter than columns when a line holds
        // characters beyond ASCII.
        EXPECT_LE(line.size(), TERMINAL_WIDTH) << line;
        const auto first = line.find_first_not_of(' ');
        // A line without a character other than a space gives npos, and substr(npos) would throw,
        // so such a line is taken from 0. Joining with single spaces lets a caller search for a
        // sentence that was wrapped over several lines.
        joined += (joined.empty() ? "" : " ") + line.substr(first == std::string::npos ? 0 : first);
    }
    return joined;
}

TEST(ReportText, ShowsWhatTheWindowShows) {
    const std::string passing = text_of(passing_report(), "EAST");
    // The whole text is compared, so the order of rows, the blank lines and the padding are fixed
    // as well. Values start after 14 columns: "Loaded down" fills its label up to one space,
    // shorter labels get more.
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
              "  Loss        -- down \u00b7 0.02 % up (up: bytes sent again)\n"
              "  Loaded down 45 ms\n"
              "  Loaded up   --\n"
              "  Download    93.4 Mbps\n"
              "  Upload      21.0 Mbps\n"
              "  Server      ACME - Lyon, FR\n"
              "  Network     speedtest.net\n"
              "  Address     IPv6 2001:db8::9\n"
              "\n"
              "Bandwidth is fine to run:\n"
              "7 cameras with Cloud Recording\n"
              "21 cameras with Edge Recording only\n"
              "\n"
              "* Estimate only. Stable bandwidth and average camera usage assumed.\n");

    // Here only chosen lines are looked for. The speed rows listed stay in place with "--" for
    // their values, and the reason follows on a line of its own.
    const std::string failing = text_of(failing_report(), "WEST");
    for (const char* line :
         {"  Region      WEST (tunnel-west.orvantis.cloud)\n",
          "  Tunnel TCP  FAIL  Failed port: 444\n", "  Overall     FAIL\n", "  Ping        --\n",
          "  Jitter      --\n", "  Loss        --\n", "  Loaded down --\n", "  Loaded up   --\n",
          "  Server      --\n", "  Network     --\n",
          "\nSpeedtest unavailable: no server reachable\n"}) {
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
        // The value has to be cleared for the note to matter: the row then reads "--" with the
        // note in brackets.
        report.speed_results->download_latency_ms.reset();
        report.speed_results->download_latency_note = "only 2 probes; at least 3 are needed";
        const std::string text = text_of(report, "EAST");
        EXPECT_NE(text.find("  Loaded up   " + std::string(c.figure) + "\n"), std::string::npos)
            << text;
        EXPECT_NE(text.find("  Loaded down -- (only 2 probes; at least 3 are needed)\n"),
                  std::string::npos)
            << text;
        // ends_with also proves that the warning is the last line, below the estimate's footnote,
        // and that it repeats the figure of the "Loaded up" row.
        EXPECT_TRUE(
            text.ends_with("21 cameras with Edge Recording only\n"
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
    // These 30 words come to 200 characters with their spaces, enough to need wrapping at spaces.
    for (int i = 0; i < 30; ++i) {
        long_error += "word" + std::to_string(i) + " ";
    }
    // The 130 x form one word with no space to break at, so wrapping has to cut it. The escape
    // sequence and the carriage return after it test that control characters are replaced even in
    // the wrapped part.
    long_error += std::string(130, 'x') + " \x1b[2Jtail\r";
    report.speed_error = long_error;
    const std::string text = text_of(report, "EAST");

    std::istringstream lines(text);
    std::string line;
    std::string rejoined;
    while (std::getline(lines, line)) {
        EXPECT_LE(line.size(), TERMINAL_WIDTH) << line;
        // Collects from the error's first line to the end of the text. Lines are joined without a
        // space, so a word that was cut at a line's end is whole again.
        if (line.starts_with("Speedtest unavailable") || !rejoined.empty()) {
            rejoined += line;
        }
    }
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_NE(rejoined.find("word0 word1"), std::string::npos);
    // Only the control characters themselves are replaced. The rest of the escape sequence, "[2J",
    // is plain text once the escape is gone, and it stays readable.
    EXPECT_NE(rejoined.find("\uFFFD[2Jtail\uFFFD"), std::string::npos);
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
    EXPECT_NE(text_of(report, "EAST").find("  Server      \uFFFDACME\uFFFD2J\n"),
              std::string::npos);

    // A word too long for a line is cut between characters, never inside one.
    report = failing_report();
    // The x takes byte 0, so each two-byte character begins at an odd offset and a cut after an
    // even number of the word's bytes would fall inside one.
    std::string word = "x";  // puts a line's end inside a two-byte character
    for (int i = 0; i < 100; ++i) {
        word += "\xc3\xa9";
    }
    report.speed_error = word;
    std::istringstream lines(text_of(report, "EAST"));
    std::string line;
    while (std::getline(lines, line)) {
        // printable replaces each byte of a broken character, so a line that ends or starts with
        // half a character would no longer equal itself.
        EXPECT_EQ(printable(line), line) << "not well-formed UTF-8";
        EXPECT_LE(line.size(), TERMINAL_WIDTH);
    }
}

TEST(ReportJson, TheRunSaysWhenWhichVersionAndWhichComputer) {
    AssessmentReport report = passing_report();
    // Fixed values instead of report_context(), so that host name, version and time do not depend
    // on the machine that runs the test.
    const report::ReportContext context{
        "EAST",
        "tunnel-east.orvantis.cloud",
        std::chrono::system_clock::time_point(std::chrono::seconds(1776772992)),
        "",
        "site-pc-7",
        "1.2.3",
        FrontEnd::command_line};
    const auto json = nlohmann::json::parse(report::report_json(run_view(report, context, 42.5)));
    // The context holds only the end of the run; the start is that minus the duration, 42.5 s or
    // 42'500 ms. The expected text comes from iso8601_time_text, so the test holds in whatever
    // zone it runs.
    const auto started = context.finished_at - std::chrono::milliseconds(42'500);
    // The whole object is compared, so an additional key under "run" fails the test too.
    EXPECT_EQ(json["run"], (nlohmann::json{{"started_at", report::iso8601_time_text(started)},
                                           {"duration_s", 42.5},
                                           {"program_version", "1.2.3"},
                                           {"hostname", "site-pc-7"}}));
    EXPECT_EQ(json["speed_skipped"], false);

    // A skipped speed test is a state of its own: no results, but no error either. The JSON gives
    // null for both, explains itself in capacity_text and adds one warning.
    report.speed_results.reset();
    report.speed_skipped = true;
    const auto skipped = nlohmann::json::parse(report::report_json(run_view(report, context, 1.0)));
    EXPECT_TRUE(skipped["speed_results"].is_null());
    EXPECT_TRUE(skipped["speed_error"].is_null());
    EXPECT_TRUE(skipped["capacity"].is_null());
    EXPECT_EQ(skipped["capacity_text"], SPEEDTEST_SKIPPED);
    // ASSERT rather than EXPECT, because the next lines read element 0 and must not run on an
    // empty list.
    ASSERT_EQ(skipped["findings"].size(), 1U);
    EXPECT_EQ(skipped["findings"][0]["check"], "speedtest");
    EXPECT_EQ(skipped["findings"][0]["severity"], "warning");
}

TEST(ReportText, FindingsSectionOnlyWhenThereAreAny) {
    EXPECT_EQ(text_of(passing_report(), "EAST").find("Findings"), std::string::npos);

    const std::string text = text_of(udp_filtered_report(), "EAST");
    // This search works on the raw text only because the piece fits on the finding's first line.
    // Longer sentences may be broken by wrapping, so they are looked up in the joined section
    // below.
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

TEST(ReportFormats, TheRunsCauseAndTheProxyInEveryFormat) {
    const ReportContext context =
        report_context("EAST", std::chrono::system_clock::now(), FrontEnd::command_line);
    struct Case {
        const char* name;
        AssessmentReport report;
        std::string cause;  // the JSON's, null when empty
        std::string first;  // the start of the first finding's text, when there is a cause
        std::vector<std::string> metrics;  // samples that must be there
        std::string proxy_line;            // the text report's, when there is a proxy
    };
    const std::string SITE = "region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\"";
    AssessmentReport proxied = passing_report();
    proxied.speedtest_proxy = EnvironmentProxy{"https_proxy", "http://192.0.2.3:3128"};
    // The metrics give a cause that does not apply as a sample of 0 instead of leaving it out: the
    // proxied run still has cause="offline" with the value 0. The text report is different and has
    // a Proxy row only when a proxy was used.
    const Case cases[] = {
        {"behind a login page",
         behind_login_page(),
         "login-page",
         "This network shows a login page (HTTP was redirected to http://portal.example/login",
         {"site_assessment_network_intercepted{" + SITE + "} 1\n",
          "site_assessment_network_cause{" + SITE + ",cause=\"login-page\"} 1\n",
          "site_assessment_speedtest_proxied{" + SITE + "} 0\n"},
         ""},
        {"through a proxy",
         proxied,
         "",
         "",
         {"site_assessment_network_intercepted{" + SITE + "} 0\n",
          "site_assessment_network_cause{" + SITE + ",cause=\"offline\"} 0\n",
          "site_assessment_speedtest_proxied{" + SITE + "} 1\n"},
         "  Proxy       http://192.0.2.3:3128 (from https_proxy); the tunnel probes went"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RunView view = run_view(c.report, context, 1.0);
        const auto json = nlohmann::json::parse(report_json(view));
        // No cause must be a JSON null, not an empty string.
        if (c.cause.empty()) {
            EXPECT_TRUE(json["network_cause"].is_null());
        } else {
            EXPECT_EQ(json["network_cause"], c.cause);
            EXPECT_EQ(json["findings"][0]["check"], "network");
            // rfind with position 0 can match only at the start, so a result of 0 means "begins
            // with" and anything else is npos.
            EXPECT_EQ(json["findings"][0]["text"].get<std::string>().rfind(c.first, 0), 0U);
            const std::string section = findings_section(report_text(view));
            // Joining strips only the indent of a line, so the padding between the columns is
            // still there to compare.
            EXPECT_EQ(section.rfind("Network     ERROR    This network shows a login page", 0), 0U)
                << section;
            // The phrase holds no character that HTML escapes, so it can be searched for as it
            // stands.
            EXPECT_NE(report_html(view).find(c.first), std::string::npos);
        }
        const std::string metrics = report_prometheus(view);
        for (const std::string& sample : c.metrics) {
            EXPECT_NE(metrics.find(sample), std::string::npos) << sample;
        }
        // The case's expected line decides both ways: with a proxy the JSON value and the text row
        // must exist, without one both must be missing. The two spaces after "Proxy" match the
        // padded label, not the word inside a sentence.
        const bool has_proxy = !c.proxy_line.empty();
        EXPECT_EQ(json["speedtest_proxy"].is_null(), !has_proxy);
        EXPECT_EQ(report_text(view).find("  Proxy  ") != std::string::npos, has_proxy);
        if (has_proxy) {
            EXPECT_NE(report_text(view).find(c.proxy_line), std::string::npos);
            EXPECT_NE(report_html(view).find("Through the proxy http://192.0.2.3:3128"),
                      std::string::npos);
        }
    }
}

TEST(ReportFormats, TheRunsLinkInEveryFormatWithItsNameMadeSafe) {
    const ReportContext context =
        report_context("EAST", std::chrono::system_clock::now(), FrontEnd::command_line);
    const std::string SITE = "region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\"";
    AssessmentReport wired = passing_report();
    wired.links = {
        {AddressFamily::ipv4, "", "192.0.2.20", {"eth0", LinkKind::wired, "", "e1000e"}}};
    AssessmentReport radio = passing_report();
    NetworkLink wifi{"wlan0", LinkKind::wifi, "", "iwlwifi"};
    // An access point names its network as it likes: markup, a line break, an escape.
    wifi.ssid = "<b>Caf\xc3\xa9\"\n\x1b[2J";
    wifi.signal_dbm = -48;
    // The signal is given in dBm only, so signal_percent has to be null in the JSON. The rate of
    // 866.7 Mbps is exported in bits per second, times 1,000,000, as 866700000.
    wifi.link_mbps = 866.7;
    radio.links = {{AddressFamily::ipv4, "", "192.0.2.21", wifi}};

    // Without links the row, the metric and the JSON value are all left out or null, so the checks
    // further down cannot pass on output that is there for every run.
    const RunView plain = run_view(passing_report(), context, 1.0);
    EXPECT_EQ(report_text(plain).find("  Link  "), std::string::npos);
    EXPECT_EQ(report_prometheus(plain).find("site_assessment_link_info"), std::string::npos);
    EXPECT_TRUE(nlohmann::json::parse(report_json(plain))["link"].is_null());

    const RunView cable = run_view(wired, context, 1.0);
    EXPECT_NE(report_text(cable).find("\n  Link        eth0 (wired), address 192.0.2.20\n"),
              std::string::npos)
        << report_text(cable);
    EXPECT_TRUE(cable.findings.empty()) << "a cable adds no finding";
    EXPECT_NE(report_prometheus(cable).find("site_assessment_link_info{" + SITE +
                                            ",kind=\"wired\",interface=\"eth0\"} 1\n"),
              std::string::npos);

    const RunView over_wifi = run_view(radio, context, 1.0);
    const std::string text = report_text(over_wifi);
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The text report keeps the markup, which means nothing to a terminal. The quote after the
    // name's accented letter belongs to the name itself; its line break and escape come after it.
    EXPECT_NE(text.find("wlan0 (Wi-Fi: network \"<b>Caf\xc3\xa9\""), std::string::npos) << text;
    const std::string html = report_html(over_wifi);
    // In HTML the same name must appear only in escaped form: the raw tag is absent, and the
    // quotes and angle brackets are entities.
    EXPECT_EQ(html.find("<b>Caf"), std::string::npos);
    EXPECT_NE(html.find("Measured over wlan0 (Wi-Fi: network &quot;&lt;b&gt;Caf"),
              std::string::npos);
    const auto json = nlohmann::json::parse(report_json(over_wifi));
    EXPECT_EQ(json["link"]["kind"], "wifi");
    EXPECT_EQ(json["link"]["signal_dbm"], -48);
    EXPECT_TRUE(json["link"]["signal_percent"].is_null());
    EXPECT_EQ(json["link"]["link_mbps"], 866.7);
    // "link" is a single object for the run, while "links" is the list, here with one entry.
    EXPECT_EQ(json["links"].size(), 1U);
    // Wi-Fi adds a note as the last finding, where the cable above added none. The findings metric
    // below counts it under severity "note".
    EXPECT_EQ(json["findings"].back()["severity"], "note");
    const std::string metrics = report_prometheus(over_wifi);
    for (const std::string& sample :
         {"site_assessment_link_info{" + SITE + ",kind=\"wifi\",interface=\"wlan0\"} 1\n",
          "site_assessment_wifi_signal_dbm{" + SITE + ",interface=\"wlan0\"} -48\n",
          "site_assessment_wifi_link_bits_per_second{" + SITE + ",interface=\"wlan0\"} 866700000\n",
          "site_assessment_findings{" + SITE + ",severity=\"note\"} 1\n"}) {
        EXPECT_NE(metrics.find(sample), std::string::npos) << sample << metrics;
    }
}

TEST(ReportPrometheus, GaugesWithUnitsAndEscapedLabels) {
    AssessmentReport report = passing_report();
    // Covers the characters that matter in a label value: a quote, a backslash and a line feed,
    // which would otherwise end the value or the sample's line.
    report.speed_results->network = "net \"A\"\\\nB";
    // The metrics use the raw values, not the rounded ones of the text, and convert them to base
    // units: 12.5 ms becomes 0.0125 s, and 93.4 Mbps becomes 93,400,000 / 8 = 11675000 bytes per
    // second. The upload's 2630000 is 21.04 Mbps, finer than the 21.0 that the text report prints.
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
        "",
        FrontEnd::command_line};
    const std::string text = report_prometheus(run_view(report, context, 31.25));
    const std::string site = "region=\"WEST\",gateway=\"tunnel-west.orvantis.cloud\"";
    // Quotes and backslashes escaped; the line feed was made inert before.
    const std::string network = site + ",network=\"net \\\"A\\\"\\\\\uFFFDB\"";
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
             // The download's loss was not counted: no sample, rather than a 0.
             "site_assessment_speedtest_loss_ratio{" + network +
                 ",direction=\"upload\",method=\"retransmitted bytes\"} 0.0002",
             "site_assessment_download_bytes_per_second{" + network + "} 11675000",
             "site_assessment_upload_bytes_per_second{" + network + "} 2630000",
             "site_assessment_cameras{" + network + ",recording=\"cloud\"} 7",
             "site_assessment_speedtest_bytes{" + network + ",direction=\"download\"} 118000000",
             "site_assessment_speedtest_bytes{" + network + ",direction=\"upload\"} 25000000",
             "site_assessment_run_success{" + site + "} 1",
             "site_assessment_run_timestamp_seconds{" + site + "} 1776000000",
             "site_assessment_run_duration_seconds{" + site + "} 31.25",
         }) {
        // The added line feed pins the end of the value, so an expected "} 1" does not match a
        // sample of 12 or 1.5.
        EXPECT_NE(text.find(line + "\n"), std::string::npos) << line << "\n" << text;
    }
    // The port latencies have a protocol label after the gateway, not a network, so this search
    // can find only latencies that belong to the speed test.
    EXPECT_EQ(text.find("latency_seconds{" + network), std::string::npos)
        << "no loaded latency was measured";
    // The download's byte counter also has direction="download", but its label list ends there.
    // The method label that follows limits the search to the loss ratio.
    EXPECT_EQ(text.find("direction=\"download\",method"), std::string::npos)
        << "no download loss was counted";

    AssessmentReport skipped = passing_report();
    skipped.speed_results.reset();
    skipped.speed_skipped = true;
    const std::string without_speed = report_prometheus(run_view(skipped, context, 1.0));
    // A skipped test leaves its samples out altogether. A check="speedtest" of 0 would look the
    // same as a failed test, and a camera count of 0 like a measured result.
    for (const char* absent : {"check=\"speedtest\"", "site_assessment_speedtest_bytes",
                               "site_assessment_speedtest_loss_ratio", "site_assessment_cameras",
                               "site_assessment_upload_"}) {
        EXPECT_EQ(without_speed.find(absent), std::string::npos) << absent;
    }
    EXPECT_NE(without_speed.find("site_assessment_findings{" + site + ",severity=\"warning\"} 1\n"),
              std::string::npos)
        << "the skipped speed test's warning";
}

TEST(ReportFamilies, EachFamilyOfAPortInTextJsonAndMetrics) {
    const AssessmentReport report = udp_dropped_over_ipv6_report();
    const std::string text = text_of(report, "EAST");
    // The row says FAIL although IPv4 answered, and the line below tells the families apart. That
    // line is indented to the value column and wrapped: it stops after 70 columns, since the
    // address would have taken it to 83.
    EXPECT_NE(
        text.find("  Tunnel UDP  FAIL  Failed ports: 1194, 1294\n"
                  "              UDP 1194: IPv6 2001:db8::7 inconclusive 2003.1 ms \u00b7 IPv4\n"
                  "              198.51.100.7 reachable 1.2 ms\n"),
        std::string::npos)
        << text;
    EXPECT_EQ(text.find("TCP 443:"), std::string::npos) << "one family: no line of its own";

    const ReportContext context =
        report_context("EAST", std::chrono::system_clock::now(), FrontEnd::command_line);
    const auto json = nlohmann::json::parse(report_json(run_view(report, context, 1.0)));
    // The order of the list counts in this comparison, IPv6 before IPv4; the order of the keys
    // inside an object does not.
    EXPECT_EQ(json["udp_results"][1]["families"], (nlohmann::json{{{"family", "IPv6"},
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

    const std::string metrics = report_prometheus(run_view(report, context, 1.0));
    const std::string labels =
        "region=\"EAST\",gateway=\"tunnel-east.orvantis.cloud\","
        "protocol=\"udp\",port=\"1294\"";
    // The metric knows only reachable or not, so the "inconclusive" of the JSON becomes 0 here.
    EXPECT_NE(metrics.find("site_assessment_port_family_reachable{" + labels +
                           ",family=\"IPv6\",address=\"2001:db8::7\"} 0\n"),
              std::string::npos)
        << metrics;
    EXPECT_NE(metrics.find("site_assessment_port_family_reachable{" + labels +
                           ",family=\"IPv4\",address=\"198.51.100.7\"} 1\n"),
              std::string::npos);
    // An info metric: the value is 1 and the facts are in the labels, here the address family and
    // address of the speed test's server.
    EXPECT_NE(metrics.find("site_assessment_speedtest_server_info{region=\"EAST\",gateway=\"tunnel-"
                           "east.orvantis.cloud\",network=\"speedtest.net\",family=\"IPv6\","
                           "address=\"2001:db8::9\"} 1\n"),
              std::string::npos);
}

}  // namespace
}  // namespace site_assessment::report
