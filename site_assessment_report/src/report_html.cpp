/*
 * Builds the whole HTML report as one string from a RunView, whose verdicts, figures and texts are
 * already worked out. Each section has a function that returns finished markup, and report_html
 * joins them in reading order. Escaping happens where a text is put into markup: facts and
 * lines_as_html escape what they are given, while cells, box and check_row insert their content as
 * it stands. Sections with nothing to show return an empty string. The charts come either as
 * inline SVG or as image references that the renderer must resolve.
 */
#include "site_assessment_report/report_html.hpp"

#include <cmath>

#include "allow_list_html.hpp"
#include "error_kind_text.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_report/allow_list.hpp"
#include "site_assessment_report/html_text.hpp"
#include "site_assessment_report/letter_case.hpp"
#include "site_assessment_report/presentation.hpp"
#include "site_assessment_report/run_options_text.hpp"

namespace site_assessment::report {

namespace {

// Font sizes in points, so a browser and a paged renderer agree; other lengths
// in pixels, the only unit QTextDocument takes for them.
constexpr std::string_view STYLE = R"(
body { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; font-size: 10pt;
       color: #2D3A45; background-color: #FFFFFF; margin: 0; }
.page { max-width: 960px; margin: 0 auto; padding: 0 24px 24px 24px; }
table { border-collapse: collapse; }
.banner { width: 100%; }
.banner td { padding: 16px 21px; background-color: #23292E; color: #FFFFFF; }
.brand { font-size: 20pt; font-weight: bold; letter-spacing: 4px; }
.document { font-size: 11pt; font-weight: bold; letter-spacing: 1px; text-align: right; }
h2 { font-size: 13pt; margin-top: 16px; margin-bottom: 6px; }
.facts td { padding: 2px 19px 2px 0; vertical-align: top; }
.label { color: #6B7885; }
.grid { width: 100%; }
.grid th { text-align: left; color: #506070; background-color: #EEF3F8; padding: 4px 7px; }
.grid td { padding: 4px 7px; border-bottom: 1px solid #E1E6EA; vertical-align: top; }
.check td { font-weight: bold; }
.result td { color: #506070; }
.indent { padding-left: 21px; }
.nowrap { white-space: nowrap; }
.pill { font-weight: bold; padding: 1px 8px; border-radius: 8px; }
.pass { background-color: #E7F5D9; color: #346100; }
.fail { background-color: #FDE8E7; color: #A72424; }
.error { background-color: #FDE8E7; color: #A72424; }
.warning { background-color: #FFF1D6; color: #9C6500; }
.note { background-color: #E6EEF7; color: #2F5377; }
.box { width: 100%; margin-top: 10px; }
.box td { padding: 10px 16px; }
.verdict { font-size: 16pt; font-weight: bold; text-align: center; }
.capacity { background-color: #E2F0C9; color: #35650C; }
.unavailable { background-color: #FDE8E7; color: #A72424; }
.cause { background-color: #FFF1D6; color: #9C6500; font-size: 12pt; }
.next { color: #2D3A45; }
/* On paper the charts get a page of their own. */
.charts { page-break-before: always; }
.chart { margin-top: 13px; }
.chart svg { max-width: 100%; height: auto; }
.muted { color: #6B7885; }
)";

// The colour follows the flag and the wording follows the verdict; nothing here checks that the
// two agree.
std::string pill(bool pass, std::string_view verdict) {
    return "<span class=\"pill " + std::string(pass ? "pass" : "fail") + "\">" +
           std::string(verdict) + "</span>";
}

// A row's cells; classes, where given, go to the cells in the same places.
std::string cells(std::initializer_list<std::string> contents,
                  std::initializer_list<std::string_view> classes = {}) {
    std::string row;
    // The class list may be shorter than the contents, and an empty class skips a cell. With four
    // contents and three classes, as in result_rows, the fourth cell is plain.
    auto style = classes.begin();
    for (const std::string& content : contents) {
        const bool styled = style != classes.end() && !style->empty();
        row += styled ? "<td class=\"" + std::string(*style) + "\">" : std::string("<td>");
        row += content + "</td>";
        if (style != classes.end()) {
            ++style;
        }
    }
    return row;
}

// A tinted box: a one-cell table, which a paged renderer tints whole.
std::string box(std::string_view style_class, const std::string& content) {
    // The content goes in as markup, so plain text has to be escaped before it gets here. Spacing
    // and width are given as attributes as well as in the style sheet.
    return "<table class=\"box\" width=\"100%\" cellspacing=\"0\" cellpadding=\"10\"><tr><td "
           "class=\"" +
           std::string(style_class) + "\">" + content + "</td></tr></table>\n";
}

// Label and value pairs, two to a row.
std::string facts(std::initializer_list<std::pair<std::string_view, std::string>> pairs,
                  bool values_bold) {
    // Values are escaped here and must arrive as plain text, or their entities would show on the
    // page. Labels are inserted as they are, which suits the fixed strings passed in this code.
    std::string html = "<table class=\"facts\" cellspacing=\"0\" cellpadding=\"2\">\n";
    std::size_t index = 0;
    for (const auto& [label, value] : pairs) {
        // Even positions open a row.
        html += index % 2 == 0 ? "<tr>" : "";
        html += "<td class=\"label\">" + std::string(label) + "</td><td>" +
                (values_bold ? "<b>" + html_escaped(value) + "</b>" : html_escaped(value)) +
                "</td>";
        // Odd positions close the row, and so does the last pair. With three pairs, index 0 opens,
        // 1 closes, and 2 both opens and closes, leaving a row of one pair; without the second
        // test that row would stay open.
        html += index % 2 == 1 || index + 1 == pairs.size() ? "</tr>\n" : "";
        ++index;
    }
    return html + "</table>\n";
}

std::string banner() {
    // Backgrounds on the cells: QTextDocument paints none for the table.
    return "<table class=\"banner\" width=\"100%\" cellspacing=\"0\" cellpadding=\"12\"><tr>"
           "<td class=\"brand\" bgcolor=\"#23292E\" valign=\"middle\">ORVANTIS</td>"
           "<td class=\"document\" bgcolor=\"#23292E\" align=\"right\" valign=\"middle\">SITE "
           "ASSESSMENT REPORT</td>"
           "</tr></table>\n";
}

// What the run could not assess, under the banner and before every verdict.
std::string cause_notice(const RunView& view) {
    // An empty headline means there is no cause to announce, and the box is left out rather than
    // shown blank.
    if (view.cause_headline.empty()) {
        return "";
    }
    return box("cause", "<b>" + html_escaped(view.cause_headline) + "</b>");
}

// The site's facts, and the interface the run went out by.
std::string site_section(const RunView& view) {
    const ReportContext& context = view.context;
    // The sentence appears only when the view has a link, so the report makes no statement about
    // an interface it does not know.
    const std::string link =
        view.link ? "<p class=\"muted\">Measured over " + html_escaped(view.link_text) + ".</p>\n"
                  : std::string();
    return "<h2>Site</h2>\n" +
           facts({{"Date and time", context.local_time},
                  {"Region", context.region},
                  {"Computer", context.computer_name},
                  {"Gateway", context.gateway},
                  {"Program", "SITE ASSESSMENT TOOL " + context.program_version}},
                 false) +
           link;
}

// What the command line asked for, under the site; the window's reports have none.
std::string options_facts(const RunView& view) {
    if (!view.context.options) {
        return "";
    }
    // The server choice is optional too: without one the table holds the options alone, not an
    // empty "Test server" entry.
    const std::string asked = options_line(*view.context.options);
    const auto choice = server_choice(view);
    return choice ? facts({{"Options", asked}, {"Test server", *choice}}, false)
                  : facts({{"Options", asked}}, false);
}

std::string overall(const RunView& view) {
    // This verdict covers connectivity and DNS only; a failed speed test shows in its own section
    // and does not change the box's wording.
    return box(view.overall_pass ? "verdict pass" : "verdict fail",
               "Connectivity and DNS: " + std::string(view.overall_verdict));
}

std::string findings_section(const std::vector<Finding>& all) {
    // The customer who reads the report has no copy of the program's files:
    // the few lines a reader needs come with it, and the page is named, not linked.
    const std::string explained =
        "<p class=\"muted explained\">What does this mean? ERROR: the service cannot work as "
        "planned until it is mended. WARNING: the site could not be judged fully, or an estimate "
        "needs care. Each finding says what this run saw and what to do next; the table of what "
        "the site's network must allow is for the site's IT. The page Reading the results, which "
        "comes with SITE ASSESSMENT TOOL (in its window: What does this mean?), explains every "
        "finding and figure.</p>\n";
    std::string html = "<h2>Findings</h2>\n";
    // With no findings the table is dropped, as it would have no rows, but the explanation still
    // follows.
    if (all.empty()) {
        return html + "<p>Nothing to act on: every check passed.</p>\n" + explained;
    }
    html += "<table class=\"grid\" width=\"100%\" cellspacing=\"0\" cellpadding=\"6\">\n";
    for (const Finding& finding : all) {
        // One word serves twice: in lower case as the CSS class that tints the pill, in upper case
        // as its label. A severity word therefore needs a rule of the same name in STYLE, or its
        // pill has no tint.
        const std::string word(severity_word(finding.severity));
        html += "<tr class=\"finding\"><td width=\"12%\"><span class=\"pill " + word + "\">" +
                upper_case(word) + "</span></td><td><b>" + std::string(check_title(finding.check)) +
                "</b><br>" + html_escaped(finding.text) +
                (finding.next_step.empty() ? std::string()
                                           : "<br><span class=\"next\"><b>Next step:</b> " +
                                                 html_escaped(finding.next_step) + "</span>") +
                "</td></tr>\n";
    }
    return html + "</table>\n" + explained;
}

// Gives one row per probe, in the order of the view. The columns are those of the table that
// checks_section opens: name, status, latency and detail.
std::string result_rows(const std::vector<ProbeView>& probes) {
    std::string rows;
    for (const ProbeView& probe : probes) {
        const TestResult& result = probe.result;
        // A failure's kind in words; the JSON keeps the engine's word.
        const std::string details = result.status == probe_status::FAILED
                                        ? error_kind_text(result.details)
                                        : result.details;
        // Message and details are escaped separately and the markup is added around them; escaping
        // the joined string would turn the span into visible text.
        std::string detail = html_escaped(result.message) + " <span class=\"muted\">(" +
                             html_escaped(details) + ")</span>";
        std::string addresses;
        for (const std::string& address : result.addresses_tried) {
            // The separator goes before each address but the first, so two addresses read "a, b"
            // and an empty list leaves the string empty, which drops the line below.
            addresses += (addresses.empty() ? "" : ", ") + html_escaped(address);
        }
        if (!addresses.empty()) {
            detail += "<br><span class=\"muted\">Addresses tried: " + addresses + "</span>";
        }
        // The test is on the raw family results, while the text printed is the view's prepared
        // summary of them.
        if (!result.families.empty()) {
            detail += "<br><span class=\"muted families\">By address family: " +
                      html_escaped(probe.families) + "</span>";
        }
        rows +=
            "<tr class=\"result\">" +
            cells({html_escaped(probe.name), html_escaped(result.status), probe.latency, detail},
                  {"indent nowrap", "nowrap", "nowrap"}) +
            "</tr>\n";
    }
    return rows;
}

// The verdict row of a check. The detail is taken as markup, so callers escape their texts first,
// as suite_rows and checks_section do.
std::string check_row(const CheckView& check, const std::string& detail) {
    return "<tr class=\"check\">" +
           cells({std::string(check_title(check.check)), pill(check.pass, check.verdict),
                  check.latency, detail},
                 {"nowrap", "nowrap", "nowrap"}) +
           "</tr>\n";
}

std::string suite_rows(const CheckView& suite) {
    // A suite's summary detail is shown only on failure. The probe rows follow in either case, so
    // a passing suite still lists what was tested.
    return check_row(suite, suite.pass ? std::string() : html_escaped(suite.detail)) +
           result_rows(suite.probes);
}

std::string checks_section(const RunView& view) {
    // UDP and TCP are suites with probes beneath them; DNS is a single result, so it gets a row
    // with target and message whether it passed or failed.
    const TestResult& dns = view.report.dns_result;
    return "<h2>Connectivity and DNS</h2>\n"
           "<table class=\"grid\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n"
           "<tr><th width=\"14%\">Check</th><th width=\"12%\">Verdict</th>"
           "<th width=\"14%\">Latency</th><th>Detail</th></tr>\n" +
           suite_rows(view.udp) + suite_rows(view.tcp) +
           check_row(view.dns, html_escaped(dns.target) + ": " + html_escaped(dns.message)) +
           "</table>\n";
}

// Splitting comes before escaping, and the breaks are added outside the escaped pieces, so they
// work as markup. "a\nb" gives "a", a break, then "b"; a trailing newline gives a break followed
// by nothing.
std::string lines_as_html(const std::string& text) {
    std::string html;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // On the last line end is npos and end - start is a huge count, which substr cuts to the
        // rest of the text. Start is at most the text's size, which substr accepts and answers
        // with an empty view.
        html += html_escaped(std::string_view(text).substr(start, end - start));
        if (end == std::string::npos) {
            return html;
        }
        html += "<br>";
        start = end + 1;
    }
}

std::string speed_section(const RunView& view) {
    std::string html = "<h2>Speedtest Results</h2>\n";
    if (view.proxy) {
        html += "<p class=\"muted\">Through the proxy " + html_escaped(*view.proxy) + ".</p>\n";
    }
    // Without speed results the same capacity_text is shown in the failure style, and the return
    // here guards the dereference of view.speed below.
    if (!view.speed) {
        return html + box("unavailable", lines_as_html(view.capacity_text));
    }
    const SpeedView& speed = *view.speed;
    // Eleven pairs are laid out two to a row, so "Data used" stands alone in the last one. Adding
    // or removing an entry shifts the pairing of all that follow it.
    return html +
           facts({{"Network", speed.network},
                  {"Server", speed.server},
                  {"Ping", speed.ping},
                  {"Jitter", speed.jitter},
                  {"Loss", with_note(speed.loss, speed.loss_method)},
                  {"Download", speed.download},
                  {"Latency during download", speed.loaded_download},
                  {"Upload", speed.upload},
                  {"Latency during upload", speed.loaded_upload},
                  {"Measured against", speed.server_address},
                  {"Data used", speed.data_used}},
                 true) +
           box("capacity", lines_as_html(view.capacity_text));
}

// Rounds to the nearest pixel, as the image's width and height attributes take whole numbers:
// 639.6 becomes "640".
std::string whole_pixels(double length) { return std::to_string(std::lround(length)); }

std::string charts_section(const RunView& view, ChartImages images) {
    const std::vector<ReportChart> charts = report_charts(view);
    // The list is empty when the run has no speed results; the heading, which starts a new page in
    // print, is then left out with it.
    if (charts.empty()) {
        return "";
    }
    std::string html =
        "<h2 class=\"charts\">Throughput over time</h2>\n<p class=\"muted\">The rate over each "
        "interval of the "
        "transfer, its ramp-up included.</p>\n";
    for (const ReportChart& each : charts) {
        html += "<p class=\"chart\">";
        // Inline SVG keeps the page complete in itself. The other mode writes only a reference,
        // made of the scheme and the chart's name, with the size stated so that space can be laid
        // out for it.
        if (images == ChartImages::inline_svg) {
            html += chart_svg(each.chart);
        } else {
            html += "<img src=\"" + std::string(CHART_URL_SCHEME) + each.name + "\" width=\"" +
                    whole_pixels(each.chart.width) + "\" height=\"" +
                    whole_pixels(each.chart.height) + "\" alt=\"" + html_escaped(each.chart.title) +
                    " over time\">";
        }
        html += "</p>\n";
    }
    return html;
}

}  // namespace

// Gives the download chart, then the upload chart, or nothing without speed results.
// charts_section builds its image addresses from these names, so a renderer that resolves them has
// to look charts up by the same names.
std::vector<ReportChart> report_charts(const RunView& view) {
    if (!view.speed) {
        return {};
    }
    return {{"download", throughput_chart("Download (Mbps)", std::string(DOWNLOAD_COLOUR),
                                          view.speed->figures.download_samples)},
            {"upload", throughput_chart("Upload (Mbps)", std::string(UPLOAD_COLOUR),
                                        view.speed->figures.upload_samples)}};
}

// The ChartImages argument affects only how the charts are embedded; the rest of the page is the
// same in both modes. The cause notice comes ahead of the verdicts, so that a reader meets the
// reason before the results it explains. The charts come last because their heading forces a page
// break in print, and anything after them would land on the chart page.
std::string report_html(const RunView& view, ChartImages charts) {
    const ReportContext& context = view.context;
    // Region and time are escaped for the title, while the sections and the allow list are joined
    // as they are, being markup already; escaping them again would show their source as text.
    return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
           "<title>Site assessment, " +
           html_escaped(context.region) + ", " + html_escaped(context.local_time) +
           "</title>\n<style>" + std::string(STYLE) +
           "</style>\n</head>\n<body>\n<div class=\"page\">\n" + banner() + cause_notice(view) +
           site_section(view) + options_facts(view) + overall(view) +
           findings_section(view.findings) + checks_section(view) + speed_section(view) +
           allow_list_html(allow_list(view.report, context.gateway)) +
           charts_section(view, charts) + "</div>\n</body>\n</html>\n";
}

}  // namespace site_assessment::report
