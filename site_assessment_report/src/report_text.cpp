#include "site_assessment_report/report_text.hpp"

#include <cctype>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/findings.hpp"
#include "site_assessment_core/presentation.hpp"
#include "site_assessment_report/inert_text.hpp"
#include "site_assessment_report/terminal_text.hpp"

namespace site_assessment::report {

namespace {

constexpr std::size_t LABEL_WIDTH = 14;    // "  Tunnel UDP  " and friends
constexpr std::size_t SEVERITY_WIDTH = 9;  // "WARNING  "

// Appends text after prefix, wrapped at spaces; continuation lines are
// indented by the prefix's width. A word longer than a line is cut, between
// characters.
void append_wrapped(std::string& out, std::string_view prefix, std::string_view text) {
    const std::size_t indent = prefix.size();
    const std::size_t room = TERMINAL_WIDTH > indent + 20 ? TERMINAL_WIDTH - indent : 20;
    std::string line(prefix);
    std::size_t used = 0;
    const auto end_line = [&] {
        out += line + '\n';
        line.assign(indent, ' ');
        used = 0;
    };
    std::size_t pos = 0;
    while (pos < text.size()) {
        const std::size_t next_space = text.find(' ', pos);
        std::string_view word = text.substr(pos, next_space == std::string_view::npos
                                                     ? std::string_view::npos
                                                     : next_space - pos);
        pos = next_space == std::string_view::npos ? text.size() : next_space + 1;
        while (word.size() > room) {
            if (used > 0) {
                end_line();
            }
            const std::size_t piece = whole_characters_within(word, room);
            line += word.substr(0, piece);
            word.remove_prefix(piece);
            end_line();
        }
        if (used > 0 && used + 1 + word.size() > room) {
            end_line();
        }
        if (used > 0) {
            line += ' ';
            ++used;
        }
        line += word;
        used += word.size();
    }
    out += line + '\n';
}

std::string padded(std::string_view label) {
    std::string text = "  " + std::string(label);
    text.resize(LABEL_WIDTH, ' ');
    return text;
}

void append_check(std::string& out, std::string_view title, bool pass, std::string_view detail) {
    append_wrapped(out, padded(title) + std::string(verdict_text(pass)) + "  ", printable(detail));
}

void append_field(std::string& out, std::string_view caption, std::string_view value) {
    append_wrapped(out, padded(caption), printable(value));
}

// Under a suite's line, each port that was tried over more than one family.
void append_families(std::string& out, const std::vector<TestResult>& results) {
    for (const TestResult& result : results) {
        if (result.families.size() > 1 && result.port) {
            append_field(out, "", result.kind + " " + std::to_string(*result.port) + ": " +
                                      families_text(result));
        }
    }
}

// Each finding under its check and severity, the next step on a line of its own.
void append_findings(std::string& out, const AssessmentReport& report) {
    const std::vector<Finding> all = findings(report);
    if (all.empty()) {
        return;
    }
    out += "\nFindings\n";
    for (const Finding& finding : all) {
        std::string severity(severity_word(finding.severity));
        for (char& c : severity) {
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        }
        severity.resize(SEVERITY_WIDTH, ' ');
        const std::string prefix = padded(check_title(finding.check)) + severity;
        append_wrapped(out, prefix, printable(finding.text));
        append_wrapped(out, std::string(prefix.size(), ' '),
                       printable("Next step: " + finding.next_step));
    }
}

}  // namespace

std::string report_text(const AssessmentReport& received, std::string_view region) {
    const AssessmentReport report = inert_report(received);
    std::string out = "SITE ASSESSMENT TOOL\n";
    append_field(out, "Region",
                 std::string(region) + " (" + std::string(gateway_for_region(region)) + ")");

    out += "\nConnectivity and DNS\n";
    append_check(out, "Tunnel UDP", report.udp_ok, connectivity_detail(report.udp_results));
    append_families(out, report.udp_results);
    append_check(out, "Tunnel TCP", report.tcp_ok, connectivity_detail(report.tcp_results));
    append_families(out, report.tcp_results);
    append_check(out, "DNS", is_dns_pass(report.dns_result), dns_detail(report.dns_result));
    append_field(out, "Overall", verdict_text(overall_pass(report)));

    out += "\nSpeedtest Results\n";
    const auto& speed = report.speed_results;
    append_field(out, "Ping", speed ? speed->ping : "--");
    append_field(out, "Jitter", milliseconds_text(speed ? speed->jitter_ms : std::nullopt));
    append_field(out, "Loaded down",
                 speed ? with_note(loaded_latency_text(speed->download_latency_ms,
                                                       speed->download_latency_at_least),
                                   speed->download_latency_note)
                       : "--");
    append_field(out, "Loaded up",
                 speed ? with_note(loaded_latency_text(speed->upload_latency_ms,
                                                       speed->upload_latency_at_least),
                                   speed->upload_latency_note)
                       : "--");
    append_field(out, "Download", speed ? speed->download : "--");
    append_field(out, "Upload", speed ? speed->upload : "--");
    append_field(out, "Server", speed ? speed->server : "--");
    append_field(out, "Network", speed && !speed->network.empty() ? speed->network : "--");
    append_field(out, "Address", speed ? speed_server_address_text(*speed) : "--");
    if (report.speedtest_proxy) {
        append_field(out, "Proxy", speedtest_proxy_text(*report.speedtest_proxy));
    }

    out += '\n';
    const std::string capacity = capacity_summary_text(report);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = capacity.find('\n', start);
        append_wrapped(out, "", printable(capacity.substr(start, end - start)));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    append_findings(out, report);
    return out;
}

}  // namespace site_assessment::report
