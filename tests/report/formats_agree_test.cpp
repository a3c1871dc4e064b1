/*
 * Renders one finished run as text, JSON, HTML and Prometheus metrics and checks that the four
 * agree with the run's view and with a table of expected outcomes. Small builders alter a passing
 * sample report, and the table at the end pairs each report with its verdict, its speed outcome
 * and the checks that have findings. The parameterised test builds a single view from the report,
 * hands it to the four renderers, and then searches their output. Runs without speed figures leave
 * the test early, since the checks after that point need measured results.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "sample_reports.hpp"
#include "site_assessment_report/html_text.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_prometheus.hpp"
#include "site_assessment_report/report_text.hpp"
#include "site_assessment_report/run_view.hpp"

// Every format shows one finished run alike: the verdict, the findings and the
// key figures agree whichever format is read.
namespace site_assessment::report {
namespace {

using namespace sample_reports;

// Tells a failed speed test from a skipped one: neither has results, but the formats treat them
// differently.
enum class SpeedOutcome { measured, failed, skipped };

// One row of the table. The report is a function and not a value, so it is built inside the test
// body and not while the parameters are being registered.
struct FinishedRun {
    std::string name;
    std::function<AssessmentReport()> report;
    bool overall_pass;
    SpeedOutcome speed;
    // Compared as a list, so the order matters as well as the content.
    std::vector<Check> checks_with_findings;
    // The one cause that stood in the way of the run, as said first; empty for none.
    std::string cause_headline{};
};

// GoogleTest finds this by argument lookup and uses it when it prints a parameter; without it a
// failure would show the struct as raw bytes.
void PrintTo(const FinishedRun& run, std::ostream* out) { *out << run.name; }

// Status, flag and latency change together, because a failed lookup that kept its time would be a
// different case. The tunnel suites stay as they passed.
AssessmentReport without_dns() {
    AssessmentReport report = passing_report();
    report.dns_result.status = "failed";
    report.dns_result.ok = false;
    report.dns_result.latency_ms.reset();
    return report;
}

// The results go when the error comes, so the report does not hold both. The overall verdict is
// expected to stay a pass, as speed is not part of it.
AssessmentReport speed_test_failed() {
    AssessmentReport report = passing_report();
    report.speed_results.reset();
    report.speed_error = "no server reachable";
    return report;
}

// Sets the flag in place of an error text; the verdict is expected to stay a pass here too.
AssessmentReport speed_test_skipped() {
    AssessmentReport report = passing_report();
    report.speed_results.reset();
    report.speed_skipped = true;
    return report;
}

// The instant and its text are the same moment: 1776772992 seconds is 12:03:12 UTC on 21 April
// 2026, which is 14:03:12 at +02:00. Change both together.
const ReportContext CONTEXT{"EAST",
                            "tunnel-east.orvantis.cloud",
                            std::chrono::system_clock::time_point(std::chrono::seconds(1776772992)),
                            "2026-04-21 14:03:12 +02:00",
                            "site-pc-07",
                            "0.1.0",
                            FrontEnd::command_line};

// Whitespace runs as one space, so that wrapped lines read as one text.
std::string collapsed(const std::string& text) {
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

// The value of the metric's one sample whose labels include `label`, if any.
std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    // The search resumes one character after the last hit, so overlapping hits count too: "aa"
    // occurs twice in "aaa".
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// Returns nothing when no sample matches, which the test uses to check that a figure is left out.
// An empty label matches any sample of that name, and the first match wins.
std::optional<double> metric(const std::string& metrics, const std::string& name,
                             const std::string& label = "") {
    std::istringstream lines(metrics);
    for (std::string line; std::getline(lines, line);) {
        // The opening brace ends the name, so a longer metric name with the same beginning does
        // not match, and neither do comment lines, which start with a hash sign.
        if (line.rfind(name + "{", 0) == 0 && line.find(label) != std::string::npos) {
            // Takes what follows the last space as the value, so a space inside a label does no
            // harm, but a timestamp after the value would be read in its place.
            return std::stod(line.substr(line.rfind(' ') + 1));
        }
    }
    return std::nullopt;
}

// Holds no state; it only gives the test its parameter.
class FormatsAgree : public testing::TestWithParam<FinishedRun> {};

TEST_P(FormatsAgree, OnVerdictFindingsAndFigures) {
    const FinishedRun& run = GetParam();
    // All four renderers get this one view, so a difference between them comes from the rendering
    // and not from the figures.
    const RunView view = run_view(run.report(), CONTEXT, 12.5);
    const std::string text = collapsed(report_text(view));
    const auto json = nlohmann::json::parse(report_json(view));
    const std::string html = report_html(view);
    const std::string metrics = report_prometheus(view);

    const std::string verdict = run.overall_pass ? "PASS" : "FAIL";
    EXPECT_EQ(view.overall_pass, run.overall_pass);
    EXPECT_NE(text.find("Overall " + verdict), std::string::npos);
    EXPECT_EQ(json["overall_ok"], run.overall_pass);
    EXPECT_NE(html.find("Connectivity and DNS: " + verdict), std::string::npos);
    // Compares an optional with a number, so a missing sample fails just as a wrong value does.
    EXPECT_EQ(metric(metrics, "site_assessment_pass"), run.overall_pass ? 1 : 0);
    for (const CheckView* check : {&view.udp, &view.tcp, &view.dns}) {
        // The same key names the check in the JSON fields and in the metric's label.
        const std::string key(check_key(check->check));
        EXPECT_EQ(json[key + "_ok"], check->pass) << key;
        EXPECT_EQ(json[key + "_detail"], check->detail) << key;
        EXPECT_EQ(metric(metrics, "site_assessment_check_pass", "check=\"" + key + "\""),
                  check->pass ? 1 : 0)
            << key;
    }

    // One cause comes first, before every verdict; the findings it explains
    // leave the one next step to its finding.
    const bool has_cause = !run.cause_headline.empty();
    // A cause that is absent or not found leaves npos, the largest value, and the comparison below
    // is then false. So one line checks both that a cause comes first and that none is claimed
    // when there is none.
    const std::size_t said = has_cause ? text.find(run.cause_headline) : std::string::npos;
    EXPECT_EQ(said < text.find("Connectivity and DNS Tunnel UDP"), has_cause) << text;
    const std::size_t shown =
        has_cause ? html.find(html_escaped(run.cause_headline)) : std::string::npos;
    EXPECT_EQ(shown < html.find("<h2>Site</h2>"), has_cause);
    EXPECT_EQ(text.find("Not assessed") != std::string::npos, has_cause);
    EXPECT_EQ(html.find("Not assessed") != std::string::npos, has_cause);
    // Without a common cause each finding brings its own next step; with one, a single step is
    // left for the whole report.
    const std::size_t next_steps = has_cause ? 1 : view.findings.size();
    EXPECT_EQ(occurrences(text, "Next step:"), next_steps) << text;
    EXPECT_EQ(occurrences(html, "<b>Next step:</b>"), next_steps);

    std::vector<Check> checks;
    for (const Finding& finding : view.findings) {
        checks.push_back(finding.check);
        // The finding is collapsed like the report, or a line break in either would hide a match.
        EXPECT_NE(text.find(collapsed(finding.text)), std::string::npos) << finding.text;
        EXPECT_NE(html.find(html_escaped(finding.text)), std::string::npos) << finding.text;
    }
    EXPECT_EQ(checks, run.checks_with_findings);
    // Stops the test on a mismatch, because the loop below indexes the JSON list by the view's
    // count.
    ASSERT_EQ(json["findings"].size(), view.findings.size());
    for (std::size_t i = 0; i < view.findings.size(); ++i) {
        EXPECT_EQ(json["findings"][i]["text"], view.findings[i].text);
    }
    // Findings that are not errors are all expected under the warning label: five findings with
    // two errors must give 2 and 3. The subtraction is done in doubles because the two counts
    // differ in signedness.
    const auto errors =
        std::count_if(view.findings.begin(), view.findings.end(),
                      [](const Finding& f) { return f.severity == Severity::error; });
    EXPECT_EQ(metric(metrics, "site_assessment_findings", "severity=\"error\""), errors);
    EXPECT_EQ(metric(metrics, "site_assessment_findings", "severity=\"warning\""),
              static_cast<double>(view.findings.size()) - static_cast<double>(errors));

    // Latencies only of what answered: a failed check's time is no figure of the site.
    for (const CheckView* suite : {&view.udp, &view.tcp}) {
        for (const ProbeView& probe : suite->probes) {
            // The port is optional in a result, and the probes of both suites have to carry one
            // for this to be read.
            const std::string port = "port=\"" + std::to_string(*probe.result.port) + "\"";
            EXPECT_EQ(metric(metrics, "site_assessment_port_latency_seconds", port).has_value(),
                      probe.result.status == "reachable")
                << probe.name;
        }
    }
    EXPECT_EQ(metric(metrics, "site_assessment_dns_lookup_seconds").has_value(), view.dns.pass);

    // Kept as an optional, since a skipped speed test has no sample at all while a failed one has
    // a 0.
    const std::optional<double> speed_pass =
        metric(metrics, "site_assessment_check_pass", "check=\"speedtest\"");
    EXPECT_EQ(json["speed_skipped"], run.speed == SpeedOutcome::skipped);
    EXPECT_EQ(json["capacity_text"], view.capacity_text);
    EXPECT_NE(text.find(collapsed(view.capacity_text)), std::string::npos);
    if (run.speed != SpeedOutcome::measured) {
        EXPECT_FALSE(view.speed);
        EXPECT_TRUE(json["speed_results"].is_null());
        // A skipped speed test says so once, with no rows of "--".
        const bool skipped = run.speed == SpeedOutcome::skipped;
        // A failed test keeps its rows, filled with dashes; a skipped one has neither the rows nor
        // their heading.
        EXPECT_EQ(text.find("Upload --") != std::string::npos, !skipped);
        EXPECT_EQ(text.find("Speedtest Results") != std::string::npos, !skipped);
        // Cuts the text before the findings, which may mention the skipping again. The first and
        // last hit are equal when the word occurs once, and also when it does not occur, as in the
        // failed runs.
        const std::string results = text.substr(0, text.find(" Findings "));
        EXPECT_EQ(results.find("skipped"), results.rfind("skipped")) << "at most once";
        EXPECT_EQ(metric(metrics, "site_assessment_cameras"), std::nullopt);
        EXPECT_EQ(speed_pass,
                  run.speed == SpeedOutcome::failed ? std::optional(0.0) : std::nullopt);
        // The rest reads the measured figures, which this run does not have.
        return;
    }
    // Has to stop the test when it fails, as the next line dereferences the view.
    ASSERT_TRUE(view.speed);
    const SpeedView& speed = *view.speed;
    EXPECT_EQ(speed_pass, 1);
    EXPECT_NE(text.find("Upload " + speed.upload), std::string::npos);
    EXPECT_NE(html.find("<td class=\"label\">Upload</td><td><b>" + speed.upload + "</b>"),
              std::string::npos);
    EXPECT_EQ(json["speed_results"]["upload_mbps_raw"], speed.figures.upload_mbps_raw);
    // One megabit per second is 1,000,000 / 8 = 125,000 bytes per second, so 8 Mbps must be
    // exported as 1,000,000.
    EXPECT_DOUBLE_EQ(*metric(metrics, "site_assessment_upload_bytes_per_second"),
                     speed.figures.upload_mbps_raw * 125'000);
    EXPECT_NE(text.find(speed.capacity.cloud + " cameras with Cloud Recording"), std::string::npos);
    EXPECT_EQ(json["capacity"]["cloud"], speed.capacity.cloud);
    EXPECT_EQ(metric(metrics, "site_assessment_cameras", "recording=\"cloud\""),
              speed.cameras.cloud);
    // The camera figure exists as a number for the metrics and as text for the other formats; this
    // ties the two together.
    EXPECT_EQ(std::to_string(static_cast<int>(speed.cameras.cloud)), speed.capacity.cloud);
    EXPECT_NE(text.find("Jitter " + speed.jitter), std::string::npos);
    EXPECT_NE(text.find("Loss " + speed.loss), std::string::npos);
    EXPECT_NE(html.find("<td class=\"label\">Loss</td><td><b>" + speed.loss), std::string::npos);
    EXPECT_NE(html.find("<td class=\"label\">Jitter</td><td><b>" + speed.jitter + "</b>"),
              std::string::npos);
}

// The name becomes the test's suffix, so it must be unique and hold only letters, digits and
// underscores. The checks are listed in the order the findings come out: the dead resolver puts
// DNS first, being offline puts the network first. A row without a headline expects no common
// cause.
INSTANTIATE_TEST_SUITE_P(
    FinishedRuns, FormatsAgree,
    testing::Values(
        FinishedRun{"passing", passing_report, true, SpeedOutcome::measured, {}},
        FinishedRun{
            "udp_blocked", udp_filtered_report, false, SpeedOutcome::measured, {Check::udp_suite}},
        FinishedRun{"no_dns", without_dns, false, SpeedOutcome::measured, {Check::dns_test}},
        FinishedRun{"speed_test_failed",
                    speed_test_failed,
                    true,
                    SpeedOutcome::failed,
                    {Check::speed_test}},
        FinishedRun{"speed_test_skipped",
                    speed_test_skipped,
                    true,
                    SpeedOutcome::skipped,
                    {Check::speed_test}},
        FinishedRun{"offline",
                    offline_report,
                    false,
                    SpeedOutcome::failed,
                    {Check::network, Check::udp_suite, Check::tcp_suite, Check::dns_test,
                     Check::speed_test},
                    "Not assessed: this computer is not connected to a network"},
        FinishedRun{"dead_resolver",
                    dead_resolver_report,
                    false,
                    SpeedOutcome::failed,
                    {Check::dns_test, Check::udp_suite, Check::tcp_suite, Check::speed_test},
                    "Not assessed: no name lookup worked through this computer's DNS server"},
        FinishedRun{"behind_a_login_page",
                    behind_login_page,
                    false,
                    SpeedOutcome::failed,
                    {Check::network, Check::udp_suite, Check::tcp_suite, Check::speed_test},
                    "Not assessed: this network shows a login page, which the checks reached "
                    "instead of the service"}),
    [](const testing::TestParamInfo<FinishedRun>& info) { return info.param.name; });

}  // namespace
}  // namespace site_assessment::report
