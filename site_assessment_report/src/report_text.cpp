/*
 * Lays the assessment out as plain text for a terminal, in a fixed order: header fields, cause,
 * checks, speed figures, capacity and findings. Labelled lines go through append_wrapped, which
 * aligns continuation lines beneath the value, and padded gives the labels one common width so
 * that the columns line up. report_text decides which sections appear and collects everything in
 * the one string it returns.
 */
#include "site_assessment_report/report_text.hpp"

#include "site_assessment_report/letter_case.hpp"
#include "site_assessment_report/presentation.hpp"
#include "site_assessment_report/run_options_text.hpp"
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
    // Leaves at least 20 columns for text even when the prefix fills the line, so such lines can
    // run past the terminal width. Comparing before subtracting keeps the unsigned difference from
    // wrapping round. At a width of 80, a 14-column prefix would leave 66.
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
        std::string_view word = text.substr(
            pos, next_space == std::string_view::npos ? std::string_view::npos : next_space - pos);
        pos = next_space == std::string_view::npos ? text.size() : next_space + 1;
        // With room for 66, a word of 150 one-byte characters goes out as 66 and 66, and the last
        // 18 stay on a line that more words can join. The loop moves on only by piece, so
        // whole_characters_within must return at least 1 here.
        while (word.size() > room) {
            if (used > 0) {
                end_line();
            }
            const std::size_t piece = whole_characters_within(word, room);
            line += word.substr(0, piece);
            word.remove_prefix(piece);
            end_line();
        }
        // The 1 is the joining space: with 60 used and room for 66, a 5-byte word still fits and a
        // 6-byte one starts a new line.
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
    // Runs for empty text as well, so a line comes out even if it holds only the prefix.
    out += line + '\n';
}

std::string padded(std::string_view label) {
    std::string text = "  " + std::string(label);
    // resize pads a short label but also cuts a long one, so a label can have at most 12
    // characters after the two leading spaces.
    text.resize(LABEL_WIDTH, ' ');
    return text;
}

void append_check(std::string& out, const CheckView& check) {
    append_wrapped(out, padded(check_title(check.check)) + std::string(check.verdict) + "  ",
                   printable(check.detail));
}

void append_field(std::string& out, std::string_view caption, std::string_view value) {
    append_wrapped(out, padded(caption), printable(value));
}

// Under a suite's line, each port that was tried over more than one family.
void append_families(std::string& out, const CheckView& suite) {
    for (const ProbeView& probe : suite.probes) {
        if (probe.result.families.size() > 1 && probe.result.port) {
            append_field(out, "", probe.name + ": " + probe.families);
        }
    }
}

// Each finding under its check and severity, the next step, where it has one,
// on a line of its own.
void append_findings(std::string& out, const std::vector<Finding>& all) {
    if (all.empty()) {
        return;
    }
    out += "\nFindings\n";
    for (const Finding& finding : all) {
        std::string severity = upper_case(severity_word(finding.severity));
        severity.resize(SEVERITY_WIDTH, ' ');
        // The prefix is 14 plus 9, or 23 wide, and the next step gets a blank prefix of that same
        // width so that it lines up under the finding's text.
        const std::string prefix = padded(check_title(finding.check)) + severity;
        append_wrapped(out, prefix, printable(finding.text));
        if (!finding.next_step.empty()) {
            append_wrapped(out, std::string(prefix.size(), ' '),
                           printable("Next step: " + finding.next_step));
        }
    }
}

// The speed figures, "--" where the speed test measured none.
void append_speed(std::string& out, const RunView& view) {
    out += "\nSpeedtest Results\n";
    const auto& speed = view.speed;
    // Takes a pointer to a string member, so one lambda serves each line that shows a single
    // field; Loss joins two fields and does its own test.
    const auto shown = [&speed](std::string SpeedView::*text) {
        return speed ? (*speed).*text : std::string("--");
    };
    append_field(out, "Ping", shown(&SpeedView::ping));
    append_field(out, "Jitter", shown(&SpeedView::jitter));
    append_field(out, "Loss", speed ? with_note(speed->loss, speed->loss_method) : "--");
    append_field(out, "Loaded down", shown(&SpeedView::loaded_download));
    append_field(out, "Loaded up", shown(&SpeedView::loaded_upload));
    append_field(out, "Download", shown(&SpeedView::download));
    append_field(out, "Upload", shown(&SpeedView::upload));
    append_field(out, "Server", shown(&SpeedView::server));
    append_field(out, "Network", shown(&SpeedView::network));
    append_field(out, "Address", shown(&SpeedView::server_address));
    if (view.proxy) {
        append_field(out, "Proxy", *view.proxy);
    }
}

}  // namespace

std::string report_text(const RunView& view) {
    std::string out = "SITE ASSESSMENT TOOL\n";
    append_field(out, "Region", view.context.region + " (" + view.context.gateway + ")");
    if (view.link) {
        append_field(out, "Link", view.link_text);
    }
    if (view.context.options) {
        append_field(out, "Options", options_line(*view.context.options));
    }
    if (const auto choice = server_choice(view)) {
        append_field(out, "Test server", *choice);
    }

    // What the run could not assess comes before the verdicts it explains.
    if (!view.cause_headline.empty()) {
        out += '\n';
        append_wrapped(out, "", view.cause_headline);
    }
    out += "\nConnectivity and DNS\n";
    append_check(out, view.udp);
    append_families(out, view.udp);
    append_check(out, view.tcp);
    append_families(out, view.tcp);
    append_check(out, view.dns);
    append_field(out, "Overall", view.overall_verdict);

    // A skipped speed test has no figures to show as "--": its line below says so once.
    if (!view.report.speed_skipped) {
        append_speed(out, view);
    }
    out += '\n';
    const std::string& capacity = view.capacity_text;
    std::size_t start = 0;
    // The text is split at line feeds first, because append_wrapped breaks only at spaces. For the
    // last piece end is npos, and substr clamps the huge count to what is left. The body runs once
    // even for an empty text.
    while (true) {
        const std::size_t end = capacity.find('\n', start);
        append_wrapped(out, "", printable(capacity.substr(start, end - start)));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    append_findings(out, view.findings);
    return out;
}

}  // namespace site_assessment::report
