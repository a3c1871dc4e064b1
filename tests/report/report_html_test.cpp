/*
 * Checks the HTML report by turning a fixed set of results into a page and searching it for
 * expected strings. The page tests start from one fixture, udp_filtered_report, change the fields
 * they care about, pass it with a context through run_view and hand the view to report_html or
 * report_charts. Wording is mostly looked up in shown_text, which reduces the page to what a
 * reader sees, while markup, escaping and charts are looked up in the raw page. Expected figures
 * follow from the fixture, so changing a number there means changing its text in the tests.
 */
#include "site_assessment_report/report_html.hpp"

#include <gtest/gtest.h>

#include <regex>

#include "site_assessment_report/html_text.hpp"

namespace site_assessment::report {
namespace {

// The flag after status is worked out from it: "reachable" gives true, "inconclusive" gives false.
TestResult probe(const std::string& kind, int port, const std::string& status,
                 const std::string& message, const std::string& details, double latency) {
    return TestResult{kind,
                      "tunnel-east.orvantis.cloud",
                      port,
                      status,
                      status == "reachable",
                      latency,
                      message,
                      details,
                      {"198.51.100.7"}};
}

AssessmentReport udp_filtered_report() {
    // The text 42.5 Mbps and the number 42.46 are separate inputs that agree once rounded to one
    // decimal.
    SpeedResults speed{"18 ms", "94.2 Mbps", "42.5 Mbps", "Metro Fibre - Lyon, FR", 42.46};
    speed.network = "speedtest.net";
    // Finer than the page shows: 1.25 is expected as 1 ms and the 143.5 below as 144 ms, which
    // pins the rounding.
    speed.jitter_ms = 1.25;
    speed.download_latency_ms = 61.0;
    speed.upload_latency_ms = 143.5;
    // Three download points against two upload points, so the chart test notices if the series are
    // swapped.
    speed.download_samples = {{1.0, 80.0}, {2.0, 93.0}, {3.0, 94.0}};
    speed.upload_samples = {{1.0, 30.0}, {2.0, 41.0}};
    // Expected as 118.2 MB, which holds for megabytes of 1,000,000 bytes; with 1,048,576 it would
    // read 112.8.
    speed.download_bytes = 118'240'000;
    speed.upload_bytes = 52'000'000;
    // The summary rows must show the averages of these latencies: (2001.0 + 2000.6) / 2 = 2000.8
    // for UDP and (30.1 + 29.9) / 2 = 30.0 for TCP.
    return AssessmentReport{
        false,
        {probe("UDP", 1194, "inconclusive", "UDP probe sent with no reply before timeout.",
               "probe=18", 2001.0),
         probe("UDP", 1294, "inconclusive", "UDP probe sent with no reply before timeout.",
               "probe=18", 2000.6)},
        true,
        {probe("TCP", 443, "reachable", "TCP probe received server-reset.", "bytes=28", 30.1),
         probe("TCP", 444, "reachable", "TCP probe received server-reset.", "bytes=28", 29.9)},
        TestResult{"DNS", "api-east.orvantis.cloud", std::nullopt, "resolved", true, 23.4,
                   "OS DNS resolver returned 1 address(es).", "resolved"},
        speed,
        std::nullopt};
}

// The time point stays at the epoch, so the date the tests expect can come only from the text
// after it, whatever the time zone of the machine.
const ReportContext CONTEXT{"EAST",
                            "tunnel-east.orvantis.cloud",
                            std::chrono::system_clock::time_point(),
                            "2026-04-21 14:03:12 +02:00",
                            "site-pc-07",
                            "0.1.0",
                            FrontEnd::command_line};

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(HtmlEscaped, MarkupAndControlCharacters) {
    EXPECT_EQ(html_escaped("<a href=\"x\">Tom & Jerry's</a>"),
              "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&#39;s&lt;/a&gt;");
    EXPECT_EQ(html_escaped("tab\there\nline"), "tab\there\nline");
    // The length 13 is needed because the string holds a NUL, where a plain literal would end. The
    // literals are split because a \x escape takes in every hex digit after it, such as the d and
    // e of "del". Each control character becomes U+FFFD, three bytes in UTF-8.
    EXPECT_EQ(html_escaped(std::string("nul\0bell\x07"
                                       "del\x7f",
                                       13)),
              "nul\xEF\xBF\xBD"
              "bell\xEF\xBF\xBD"
              "del\xEF\xBF\xBD");
    EXPECT_EQ(html_escaped("Zürich"), "Zürich") << "text beyond ASCII stays";
}

// What a reader sees: the page without its tags, references resolved for the
// few characters the page escapes, white space collapsed.
std::string shown_text(const std::string& page) {
    // Styles and drawings go first, contents included, since stripping tags alone would leave
    // their text behind. [^] also matches line breaks, which a dot does not, and the lazy *? stops
    // at the first closing svg tag, keeping the text between two charts.
    std::string text =
        std::regex_replace(page, std::regex("<style>[^]*</style>|<svg[^]*?</svg>"), " ");
    // A space replaces each tag so that neighbouring cells do not run together. This must precede
    // the resolving of references, or an escaped &lt;b&gt; would turn into a tag and vanish.
    text = std::regex_replace(text, std::regex("<[^>]*>"), " ");
    // &amp; comes last: resolved first, &amp;lt; would become &lt; and then <, though the reader
    // sees &lt;.
    for (const auto& [reference, character] : {std::pair{"&lt;", "<"},
                                               {"&gt;", ">"},
                                               {"&quot;", "\""},
                                               {"&#39;", "'"},
                                               {"&amp;", "&"}}) {
        text = std::regex_replace(text, std::regex(reference), character);
    }
    return std::regex_replace(text, std::regex("\\s+"), " ");
}

TEST(ReportHtml, CarriesWhenWhereEveryCheckAndTheFindings) {
    const std::string page = report_html(run_view(udp_filtered_report(), CONTEXT, 0));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
    const std::string text = shown_text(page);
    // Each part spans several cells, so it checks their order and that nothing stands between
    // them, not just that the words occur.
    for (const char* part : {
             "Date and time 2026-04-21 14:03:12 +02:00 Region EAST",
             "Computer site-pc-07 Gateway tunnel-east.orvantis.cloud",
             "Program SITE ASSESSMENT TOOL 0.1.0",
             "Connectivity and DNS: FAIL",
             // the finding with the addresses
             "ERROR Tunnel UDP No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud "
             "(198.51.100.7). Outbound UDP to these ports is probably blocked. Next step: Ask the "
             "site's IT to allow outbound UDP 1194 and 1294 to this address.",
             // every check with its verdict, latency and detail
             "Tunnel UDP FAIL 2000.8 ms avg Failed ports: 1194, 1294",
             "UDP 1194 inconclusive 2001.0 ms UDP probe sent with no reply before timeout. "
             "(probe=18) Addresses tried: 198.51.100.7",
             "Tunnel TCP PASS 30.0 ms avg TCP 443 reachable 30.1 ms",
             "DNS PASS 23.4 ms api-east.orvantis.cloud: OS DNS resolver returned 1 address(es).",
             // speed results, loaded latency and the estimate
             "Network speedtest.net Server Metro Fibre - Lyon, FR Ping 18 ms Jitter 1 ms",
             "Download 94.2 Mbps Latency during download 61 ms",
             "Upload 42.5 Mbps Latency during upload 144 ms",
             "Measured against -- Data used 118.2 MB down, 52.0 MB up",
             "Bandwidth is fine to run: 14 cameras with Cloud Recording",
         }) {
        EXPECT_NE(text.find(part), std::string::npos) << part << "\n in: " << text;
    }
}

TEST(ReportHtml, NothingToActOnAndFiguresNotMeasured) {
    AssessmentReport report = udp_filtered_report();
    // The overall flag is stored apart from the results per port, so both are changed to describe
    // a passing run.
    report.udp_ok = true;
    for (TestResult& udp : report.udp_results) {
        udp.status = "reachable";
    }
    // An empty string and an optional without a value must both be shown as --.
    report.speed_results->network.clear();
    report.speed_results->jitter_ms.reset();
    report.speed_results->upload_latency_ms.reset();
    const std::string text = shown_text(report_html(run_view(report, CONTEXT, 0)));
    EXPECT_NE(text.find("Connectivity and DNS: PASS"), std::string::npos);
    EXPECT_NE(text.find("Findings Nothing to act on: every check passed."), std::string::npos);
    EXPECT_NE(text.find("Network -- Server"), std::string::npos);
    EXPECT_NE(text.find("Jitter -- "), std::string::npos);
    EXPECT_NE(text.find("Latency during upload --"), std::string::npos);
}

TEST(ReportHtml, ChartsInlineOrByReference) {
    const AssessmentReport report = udp_filtered_report();
    const std::string inline_page =
        report_html(run_view(report, CONTEXT, 0), ChartImages::inline_svg);
    EXPECT_TRUE(contains(inline_page, "aria-label=\"Download (Mbps) over time\""));
    EXPECT_TRUE(contains(inline_page, "aria-label=\"Upload (Mbps) over time\""));
    EXPECT_FALSE(contains(inline_page, "<img"));

    const std::string referenced =
        report_html(run_view(report, CONTEXT, 0), ChartImages::referenced);
    EXPECT_FALSE(contains(referenced, "<svg"));
    EXPECT_TRUE(contains(referenced, "<img src=\"chart:download\" width=\"640\" height=\"220\""));
    EXPECT_TRUE(contains(referenced, "<img src=\"chart:upload\""));

    // The names equal what follows "chart:" in the image references, which lets a caller match
    // each drawing to its place in the page.
    const std::vector<ReportChart> charts = report_charts(run_view(report, CONTEXT, 0));
    ASSERT_EQ(charts.size(), 2U);
    EXPECT_EQ(charts[0].name, "download");
    EXPECT_EQ(charts[0].chart.line.size(), 3U);
    EXPECT_EQ(charts[1].name, "upload");
    EXPECT_EQ(charts[1].chart.line.size(), 2U);
}

TEST(ReportHtml, WithoutSpeedResultsSaysWhyAndDrawsNoChart) {
    AssessmentReport report = udp_filtered_report();
    report.speed_results.reset();
    report.speed_error = "Download failed: HTTP status 403";
    const std::string page = report_html(run_view(report, CONTEXT, 0));
    EXPECT_TRUE(contains(page, "Speedtest unavailable: Download failed: HTTP status 403"));
    EXPECT_FALSE(contains(page, "<svg"));
    EXPECT_TRUE(report_charts(run_view(report, CONTEXT, 0)).empty());
}

TEST(ReportHtml, NeedsNothingFromOutsideAndEscapesWhatCameFromThere) {
    AssessmentReport report = udp_filtered_report();
    report.speed_results->server = "<script src=\"https://evil.example/x.js\"></script>";
    report.dns_result.message = "<img src=x onerror=alert(1)>";
    report.udp_results[0].addresses_tried = {"<b>198.51.100.7</b>"};
    ReportContext context = CONTEXT;
    // The leading quote and bracket would end a quoted attribute as well as add an element, if
    // written unescaped.
    context.computer_name = "pc\"><iframe src=//evil.example>";
    const std::string page = report_html(run_view(report, context, 0));

    // The raw page is searched because shown_text would drop the very tags looked for.
    EXPECT_FALSE(contains(page, "<script")) << "outside markup never becomes markup";
    EXPECT_FALSE(contains(page, "<iframe"));
    EXPECT_FALSE(contains(page, "<img src=x"));
    EXPECT_FALSE(contains(page, "<b>198.51.100.7"));
    // The server name must still appear in escaped form; leaving it out would satisfy the checks
    // above but not this one.
    EXPECT_TRUE(contains(page, "&lt;script src=&quot;https://evil.example/x.js&quot;&gt;"));
    // Nothing is loaded: no attribute or style points anywhere.
    const std::regex loads(R"(<[^>]*\b(src|href)\s*=|url\(|@import)", std::regex::icase);
    // [^>]* keeps the src and href match inside a real tag, so the escaped "src=" in the server
    // text does not count. The page uses the default chart mode; one with referenced images would
    // match here.
    EXPECT_FALSE(std::regex_search(page, loads));
}

}  // namespace
}  // namespace site_assessment::report
