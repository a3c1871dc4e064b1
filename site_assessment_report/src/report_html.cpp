#include "site_assessment_report/report_html.hpp"

#include "number_format.hpp"
#include "site_assessment_core/findings.hpp"
#include "site_assessment_core/presentation.hpp"
#include "site_assessment_report/html_text.hpp"

namespace site_assessment::report {

namespace {

constexpr std::string_view DOWNLOAD_COLOUR = "#2F6FB0";
constexpr std::string_view UPLOAD_COLOUR = "#4A8F12";

// Sizes in points, so a browser and a paged renderer at any resolution agree.
constexpr std::string_view STYLE = R"(
body { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; font-size: 10pt;
       color: #2D3A45; background-color: #FFFFFF; margin: 0; }
.page { max-width: 720pt; margin: 0 auto; padding: 0 18pt 18pt 18pt; }
table { border-collapse: collapse; }
.banner { width: 100%; background-color: #23292E; color: #FFFFFF; }
.banner td { padding: 12pt 16pt; }
.brand { font-size: 20pt; font-weight: bold; letter-spacing: 3pt; }
.document { font-size: 11pt; font-weight: bold; letter-spacing: 1pt; text-align: right; }
h2 { font-size: 13pt; margin-top: 18pt; margin-bottom: 6pt; }
.facts td { padding: 2pt 14pt 2pt 0; vertical-align: top; }
.label { color: #6B7885; }
.grid { width: 100%; }
.grid th { text-align: left; color: #506070; background-color: #EEF3F8; padding: 4pt 6pt; }
.grid td { padding: 4pt 6pt; border-bottom: 1px solid #E1E6EA; vertical-align: top; }
.check td { font-weight: bold; }
.result td { color: #506070; }
.indent { padding-left: 16pt; }
.pill { font-weight: bold; padding: 1pt 6pt; border-radius: 6pt; }
.pass { background-color: #E7F5D9; color: #346100; }
.fail, .error { background-color: #FDE8E7; color: #A72424; }
.warning { background-color: #FFF1D6; color: #9C6500; }
.verdict { font-size: 16pt; font-weight: bold; text-align: center; padding: 10pt;
           margin-top: 14pt; }
.finding td { padding: 6pt 6pt; border-bottom: 1px solid #E1E6EA; vertical-align: top; }
.next { color: #2D3A45; margin-top: 3pt; }
.capacity { background-color: #E2F0C9; color: #35650C; padding: 8pt 10pt; margin-top: 8pt; }
.unavailable { background-color: #FDE8E7; color: #A72424; padding: 8pt 10pt; margin-top: 8pt; }
.chart { margin-top: 10pt; }
.muted { color: #6B7885; }
)";

std::string escaped(std::string_view text) { return html_escaped(text); }

std::string or_dashes(const std::string& text) { return text.empty() ? "--" : text; }

std::string milliseconds(const std::optional<double>& value) {
    return value ? format_fixed(*value, 1) + " ms" : "--";
}

std::string pill(bool pass) {
    return "<span class=\"pill " + std::string(pass ? "pass" : "fail") + "\">" +
           std::string(verdict_text(pass)) + "</span>";
}

std::string cells(std::initializer_list<std::string> contents, std::string_view first_class = "") {
    std::string row;
    bool first = true;
    for (const std::string& content : contents) {
        row += first && !first_class.empty() ? "<td class=\"" + std::string(first_class) + "\">"
                                             : "<td>";
        row += content + "</td>";
        first = false;
    }
    return row;
}

std::string banner() {
    return "<table class=\"banner\" width=\"100%\" bgcolor=\"#23292E\" cellpadding=\"12\">"
           "<tr><td class=\"brand\">ORVANTIS</td>"
           "<td class=\"document\" align=\"right\">SITE ASSESSMENT REPORT</td></tr></table>\n";
}

std::string facts(const ReportContext& context) {
    const auto fact = [](std::string_view label, const std::string& value) {
        return "<td class=\"label\">" + std::string(label) + "</td><td>" + escaped(value) + "</td>";
    };
    return "<table class=\"facts\" cellpadding=\"2\">\n<tr>" +
           fact("Date and time", context.local_time) + fact("Region", context.region) +
           "</tr>\n<tr>" + fact("Computer", context.computer_name) +
           fact("Gateway", context.gateway) + "</tr>\n<tr>" +
           fact("Program", "SITE ASSESSMENT TOOL " + context.program_version) +
           "<td></td><td></td></tr>\n</table>\n";
}

std::string overall(const AssessmentReport& report) {
    const bool pass = overall_pass(report);
    return "<p class=\"verdict " + std::string(pass ? "pass" : "fail") +
           "\">Connectivity and DNS: " + std::string(verdict_text(pass)) + "</p>\n";
}

std::string findings_section(const AssessmentReport& report) {
    const std::vector<Finding> all = findings(report);
    std::string html = "<h2>Findings</h2>\n";
    if (all.empty()) {
        return html + "<p>Nothing to act on: every check passed.</p>\n";
    }
    html += "<table class=\"grid\" cellspacing=\"0\" cellpadding=\"6\">\n";
    for (const Finding& finding : all) {
        const std::string word(severity_word(finding.severity));
        html += "<tr class=\"finding\"><td width=\"90\"><span class=\"pill " + word + "\">" + word +
                "</span></td><td><b>" + std::string(check_title(finding.check)) + "</b><br>" +
                escaped(finding.text) + "<div class=\"next\"><b>Next step:</b> " +
                escaped(finding.next_step) + "</div></td></tr>\n";
    }
    return html + "</table>\n";
}

std::string result_rows(const std::vector<TestResult>& results) {
    std::string rows;
    for (const TestResult& result : results) {
        const std::string name =
            result.kind + (result.port ? " " + std::to_string(*result.port) : std::string());
        std::string addresses;
        for (const std::string& address : result.addresses_tried) {
            addresses += (addresses.empty() ? "" : ", ") + escaped(address);
        }
        rows += "<tr class=\"result\">" +
                cells({escaped(name), escaped(result.status), milliseconds(result.latency_ms),
                       escaped(result.message) + " <span class=\"muted\">(" +
                           escaped(result.details) + ")</span>",
                       or_dashes(addresses)},
                      "indent") +
                "</tr>\n";
    }
    return rows;
}

std::string suite_rows(Check check, bool pass, const std::vector<TestResult>& results) {
    return "<tr class=\"check\">" +
           cells({std::string(check_title(check)), pill(pass), average_latency(results),
                  pass ? std::string() : escaped(connectivity_detail(results)), ""}) +
           "</tr>\n" + result_rows(results);
}

std::string checks_section(const AssessmentReport& report) {
    const TestResult& dns = report.dns_result;
    return "<h2>Connectivity and DNS</h2>\n"
           "<table class=\"grid\" cellspacing=\"0\" cellpadding=\"4\">\n"
           "<tr><th>Check</th><th>Verdict</th><th>Latency</th><th>Detail</th>"
           "<th>Addresses tried</th></tr>\n" +
           suite_rows(Check::tunnel_udp, report.udp_ok, report.udp_results) +
           suite_rows(Check::tunnel_tcp, report.tcp_ok, report.tcp_results) +
           "<tr class=\"check\">" +
           cells({std::string(check_title(Check::dns)) + " <span class=\"muted\">" +
                      escaped(dns.target) + "</span>",
                  pill(is_dns_pass(dns)), dns_detail(dns), escaped(dns.message), ""}) +
           "</tr>\n</table>\n";
}

std::string lines_as_html(const std::string& text) {
    std::string html;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        html += escaped(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) {
            return html;
        }
        html += "<br>";
        start = end + 1;
    }
}

std::string speed_section(const AssessmentReport& report) {
    std::string html = "<h2>Speedtest Results</h2>\n";
    if (!report.speed_results) {
        return html + "<p class=\"unavailable\">" + lines_as_html(capacity_summary_text(report)) +
               "</p>\n";
    }
    const SpeedResults& speed = *report.speed_results;
    const auto fact = [](std::string_view label, const std::string& value) {
        return "<td class=\"label\">" + std::string(label) + "</td><td><b>" + escaped(value) +
               "</b></td>";
    };
    html +=
        "<table class=\"facts\" cellpadding=\"2\">\n<tr>" +
        fact("Network", or_dashes(speed.network)) + fact("Server", speed.server) + "</tr>\n<tr>" +
        fact("Ping", speed.ping) + fact("Jitter", milliseconds(speed.jitter_ms)) + "</tr>\n<tr>" +
        fact("Download", speed.download) +
        fact("Latency during download", milliseconds(speed.download_latency_ms)) + "</tr>\n<tr>" +
        fact("Upload", speed.upload) +
        fact("Latency during upload", milliseconds(speed.upload_latency_ms)) + "</tr>\n</table>\n";
    return html + "<p class=\"capacity\">" + lines_as_html(capacity_summary_text(report)) +
           "</p>\n";
}

std::string charts_section(const AssessmentReport& report, ChartImages images) {
    const std::vector<ReportChart> charts = report_charts(report);
    if (charts.empty()) {
        return "";
    }
    std::string html =
        "<h2>Throughput over time</h2>\n<p class=\"muted\">The rate over each interval of the "
        "transfer, its ramp-up included.</p>\n";
    for (const ReportChart& each : charts) {
        html += "<p class=\"chart\">";
        if (images == ChartImages::inline_svg) {
            html += chart_svg(each.chart);
        } else {
            html += "<img src=\"" + std::string(CHART_URL_SCHEME) + each.name + "\" width=\"" +
                    format_fixed(each.chart.width, 0) + "\" height=\"" +
                    format_fixed(each.chart.height, 0) + "\" alt=\"" + escaped(each.chart.title) +
                    " over time\">";
        }
        html += "</p>\n";
    }
    return html;
}

}  // namespace

std::vector<ReportChart> report_charts(const AssessmentReport& report) {
    if (!report.speed_results) {
        return {};
    }
    return {{"download", throughput_chart("Download (Mbps)", std::string(DOWNLOAD_COLOUR),
                                          report.speed_results->download_samples)},
            {"upload", throughput_chart("Upload (Mbps)", std::string(UPLOAD_COLOUR),
                                        report.speed_results->upload_samples)}};
}

std::string report_html(const AssessmentReport& report, const ReportContext& context,
                        ChartImages charts) {
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Site assessment, " +
           escaped(context.region) + ", " + escaped(context.local_time) + "</title>\n<style>" +
           std::string(STYLE) + "</style>\n</head>\n<body>\n<div class=\"page\">\n" + banner() +
           "<h2>Site</h2>\n" + facts(context) + overall(report) + findings_section(report) +
           checks_section(report) + speed_section(report) + charts_section(report, charts) +
           "</div>\n</body>\n</html>\n";
}

}  // namespace site_assessment::report
