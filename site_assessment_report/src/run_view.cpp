/*
 * Turns a received report and its context into one RunView of texts, verdicts and nested views.
 * run_view() first passes the report through inert_report() and derives the rest from the result;
 * suite_view(), dns_view() and speed_view() build the nested parts, with probe_view() for each
 * test result. The report itself is moved into the view last, once nothing reads the local copy
 * any more.
 */
#include "site_assessment_report/run_view.hpp"

#include <utility>

#include "findings/cause_finding.hpp"
#include "site_assessment_report/inert_text.hpp"
#include "site_assessment_report/loss_reading.hpp"
#include "site_assessment_report/presentation.hpp"
#include "site_assessment_report/run_link.hpp"

namespace site_assessment::report {

namespace {

// The label is the kind plus the port where there is one, such as "TCP 444", or the kind alone.
ProbeView probe_view(const TestResult& result) {
    return {result, result.kind + (result.port ? " " + std::to_string(*result.port) : ""),
            dns_detail(result), families_text(result)};
}

std::string loaded_text(std::optional<double> milliseconds, bool at_least,
                        const std::string& note) {
    return with_note(loaded_latency_text(milliseconds, at_least), note);
}

}  // namespace

CheckView suite_view(Check check, bool pass, const std::vector<TestResult>& results) {
    CheckView view{
        check, pass, verdict_text(pass), connectivity_detail(results), average_latency(results),
        {}};
    for (const TestResult& result : results) {
        view.probes.push_back(probe_view(result));
    }
    return view;
}

// The DNS check has a single probe, so its detail text serves both as the check's detail and as
// its latency.
CheckView dns_view(const TestResult& dns_result) {
    const bool pass = is_dns_pass(dns_result);
    std::string latency = dns_detail(dns_result);
    return {Check::dns_test, pass, verdict_text(pass), latency, latency, {probe_view(dns_result)}};
}

SpeedView speed_view(const SpeedResults& speed) {
    const std::string_view family = speed_server_family(speed);
    // An empty network name shows as "--", and both camera values are worked out from the raw
    // upload rate, not from the upload text.
    return {speed,
            speed.ping,
            milliseconds_text(speed.jitter_ms),
            loss_text(speed),
            loss_method_text(speed),
            loss_detail(speed.download_loss),
            loss_detail(speed.upload_loss),
            speed.download,
            speed.upload,
            loaded_text(speed.download_latency_ms, speed.download_latency_at_least,
                        speed.download_latency_note),
            loaded_text(speed.upload_latency_ms, speed.upload_latency_at_least,
                        speed.upload_latency_note),
            latency_detail(speed),
            speed.server,
            speed.network.empty() ? "--" : speed.network,
            std::string(family),
            speed_server_address_text(speed),
            data_used_text(speed),
            camera_capacity_text(speed.upload_mbps_raw),
            camera_counts(speed.upload_mbps_raw)};
}

std::string live_rate_text(double mbps) { return rate_text(mbps); }

RunView run_view(AssessmentReport received, ReportContext context, double run_seconds) {
    AssessmentReport report = inert_report(std::move(received));
    const bool pass = overall_pass(report);
    const NetworkCause cause = network_cause(report);
    // Copied out first: the initializer below moves context away, and its clauses run in order, so
    // findings(), the last one, could no longer read it from there.
    const FrontEnd front_end = context.front_end;
    // Whether the speed test succeeded has three states: no value when it was skipped, true with
    // results, false otherwise. The speed view itself depends on the results alone.
    RunView view{
        {},
        std::move(context),
        run_seconds,
        suite_view(Check::udp_suite, report.udp_ok, report.udp_results),
        suite_view(Check::tcp_suite, report.tcp_ok, report.tcp_results),
        dns_view(report.dns_result),
        pass,
        verdict_text(pass),
        report.speed_results ? std::optional(speed_view(*report.speed_results)) : std::nullopt,
        report.speed_skipped ? std::nullopt : std::optional(report.speed_results.has_value()),
        capacity_summary_text(report),
        cause,
        cause_headline(cause),
        report.speedtest_proxy ? std::optional(speedtest_proxy_text(*report.speedtest_proxy))
                               : std::nullopt,
        run_link(report),
        {},
        findings(report, front_end)};
    if (view.link) {
        view.link_text = site_assessment::link_text(*view.link);
    }
    view.report = std::move(report);
    return view;
}

}  // namespace site_assessment::report
