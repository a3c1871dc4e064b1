// The installer's page lists every finding as the program writes it, and the
// destinations the report's allow-list names: checked both ways, so neither a
// new finding nor a stale line goes unnoticed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "sample_reports.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/allow_list.hpp"
#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment {
namespace {

// The path comes from a macro that has to be defined when compiling. A file that cannot be opened
// gives an empty text and no exception, so the tests have to notice that themselves.
std::string page() {
    std::ifstream file(READING_RESULTS_SOURCE);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// A quoted finding of the page: words in *italics* stand for what a run fills in.
std::string pattern_of(const std::string& quoted) {
    // The characters with a meaning in a regular expression. The asterisk is left out because the
    // text is split at it and none remains in a part.
    static const std::regex special(R"([.^$|()\[\]{}+?\\])");
    std::string pattern;
    std::stringstream parts(quoted);
    std::string part;
    bool placeholder = false;
    // Splitting at the asterisks makes the parts alternate between fixed text and placeholder,
    // starting with fixed text. With the number in italics, "Port 1194 is closed." becomes "Port
    // .*? is closed\.".
    while (std::getline(parts, part, '*')) {
        // In the replacement, $& stands for the character that matched, so each special one gets a
        // backslash in front.
        pattern += placeholder ? ".*?" : std::regex_replace(part, special, R"(\$&)");
        placeholder = !placeholder;
    }
    return pattern;
}

// One quoted line of the page, kept both as written, for messages, and as a pattern, for matching.
struct PageFinding {
    std::string severities;  // "ERROR", "WARNING", "NOTE" or "ERROR or WARNING"
    std::string checks;      // "Tunnel UDP or Tunnel TCP"
    std::string quoted;
    std::string pattern;
    // Set once a run writes this text; an entry still unset at the end is a stale line.
    bool seen = false;
};

struct Page {
    std::vector<PageFinding> findings;
    std::vector<PageFinding> additions;  // sentences some findings end with
};

Page parse(const std::string& text) {
    // The two escaped bytes are the UTF-8 middle dot between severity and checks. The checks run
    // up to the first colon, and the quoted text up to the last quotation mark on the line, so it
    // may hold quotation marks itself.
    static const std::regex finding_line(
        "^- \\*\\*(ERROR|WARNING|NOTE|ERROR or WARNING) \xc2\xb7 ([^:]+):\\*\\* \"(.*)\"$");
    // The raw string needs its own delimiter, because the pattern contains a closing parenthesis
    // followed by a quotation mark, which would end a plain one.
    static const std::regex addition_line(R"re(^- \*\*Added:\*\* "(.*)"$)re");
    Page parsed;
    std::stringstream lines(text);
    std::string line;
    std::smatch match;
    // Lines of any other form are passed over, so a finding written differently on the page counts
    // as not listed.
    while (std::getline(lines, line)) {
        if (std::regex_match(line, match, finding_line)) {
            // The match points into the current line, which the next read overwrites; the entry
            // therefore keeps copies.
            parsed.findings.push_back({match[1], match[2], match[3], pattern_of(match[3])});
        } else if (std::regex_match(line, match, addition_line)) {
            parsed.additions.push_back({"", "", match[1], pattern_of(match[1])});
        }
    }
    return parsed;
}

// The ok flag is derived here: "reachable" and "inconclusive" count as ok for the single port.
// Whether the suite as a whole passed is set separately by the caller.
TestResult port(const std::string& kind, int number, const std::string& status,
                const std::string& message, const std::string& details,
                std::vector<FamilyResult> families = {}) {
    return TestResult{kind,
                      "tunnel-east.orvantis.cloud",
                      number,
                      status,
                      status == "reachable" || status == "inconclusive",
                      10.0,
                      message,
                      details,
                      {"198.51.100.7", "2001:db8::7"},
                      std::move(families)};
}

// The starting point for the runs below: everything passes and the speed test has results. The
// changes that edit a speed figure rely on those results being there.
AssessmentReport passing() {
    return AssessmentReport{true,
                            {port("UDP", 1194, "reachable", "", "bytes=26"),
                             port("UDP", 1294, "reachable", "", "bytes=26")},
                            true,
                            {port("TCP", 443, "reachable", "", "bytes=28"),
                             port("TCP", 444, "reachable", "", "bytes=28")},
                            TestResult{"DNS", std::string(DNS_NAME), std::nullopt, "resolved", true,
                                       2.0, "OS DNS resolver returned 1 address(es).", "resolved"},
                            SpeedResults{"12 ms", "93.4 Mbps", "21.0 Mbps", "ACME", 21.04},
                            std::nullopt};
}

using Change = std::function<void(AssessmentReport&)>;

// Gives both ports the same failure, so the suite has no port that answered.
Change tcp_failed(const std::string& status, const std::string& message,
                  const std::string& details) {
    // Captures by value, since the parameters are references that may be gone by the time the
    // change is applied.
    return [=](AssessmentReport& report) {
        report.tcp_ok = false;
        report.tcp_results = {port("TCP", 443, status, message, details),
                              port("TCP", 444, status, message, details)};
    };
}

Change udp_failed(const std::string& status, const std::string& message,
                  const std::string& details) {
    return [=](AssessmentReport& report) {
        report.udp_ok = false;
        // Replaces the two passing ports with a single failed one.
        report.udp_results = {port("UDP", 1194, status, message, details)};
    };
}

// One family answered, the other fared as status says.
Change divided(const std::string& status, const std::string& details, bool passed) {
    return [=](AssessmentReport& report) {
        // IPv6 takes the given status and IPv4 answers.
        const std::vector<FamilyResult> families{
            {AddressFamily::ipv6, "2001:db8::7", status, std::nullopt},
            {AddressFamily::ipv4, "198.51.100.7", "reachable", 9.0}};
        report.tcp_ok = passed;
        // The port's own status need not be that of the failing family: a passed run with
        // "inconclusive" is reachable as a whole while its IPv6 entry stays inconclusive.
        const std::string result_status = passed ? "reachable" : status;
        report.tcp_results = {port("TCP", 443, result_status,
                                   "TCP connection failed: Connection refused", details, families)};
    };
}

// Changes the raw figure only, so the shown text still says 21.0 Mbps; it needs a report that has
// speed results.
Change upload(double mbps) {
    return [mbps](AssessmentReport& report) { report.speed_results->upload_mbps_raw = mbps; };
}

// Drops the results together with setting the error. An empty text is a case of its own and is
// used below.
Change speed_failed(const std::string& error) {
    return [error](AssessmentReport& report) {
        report.speed_results.reset();
        report.speed_error = error;
    };
}

// Every network the speed test tried stopped for this cause.
Change speed_stopped_by(const std::string& cause) {
    return [cause](AssessmentReport& report) {
        // The error comes first, then the record of which network failed and why. The runs below
        // use "lookup", "route" and "certificate" as causes.
        speed_failed("speedtest.net: it failed")(report);
        report.speed_network_failures = {{"speedtest.net", "it failed", cause}};
    };
}

// The proxy is recorded either way; the flag decides whether the speed test got its figures
// through it or failed.
Change through_proxy(bool measured) {
    return [measured](AssessmentReport& report) {
        if (!measured) {
            speed_failed("speedtest.net: the proxy refused")(report);
        }
        report.speedtest_proxy = EnvironmentProxy{"HTTPS_PROXY", "http://192.0.2.3:3128"};
    };
}

// Every name lookup of the run failed; the speed test stopped at its lookups
// or, offline, also at a missing route.
Change nothing_resolved(HostNetwork network, const std::string& speed_cause) {
    return [=](AssessmentReport& report) {
        // The three checks share this ending behind their own beginnings, as in "UDP probe failed:
        // Temporary failure in name resolution".
        const std::string lookup = "failed: Temporary failure in name resolution";
        udp_failed("failed", "UDP probe " + lookup, "resolver")(report);
        tcp_failed("failed", "TCP connection " + lookup, "resolver")(report);
        report.dns_result =
            TestResult{"DNS", std::string(DNS_NAME), std::nullopt,           "failed",
                       false, std::nullopt,          "DNS lookup " + lookup, "resolver"};
        // Also removes the speed results, so no check of this report has passed.
        speed_stopped_by(speed_cause)(report);
        report.host_network = network;
    };
}

// The run went out by these interfaces.
Change over(std::vector<RunLink> links) {
    // Replaces the whole list, so a run can have a default link, a link to the gateway, or both.
    return [links](AssessmentReport& report) { report.links = links; };
}

const NetworkLink VPN{"tun0", LinkKind::vpn, "tun"};
const NetworkLink CABLE{"eth0", LinkKind::wired};

// Signal and rate are optional, so a run can be weak (-80), slow (40.0), good in both, or have
// neither figure.
NetworkLink radio(std::optional<int> dbm, std::optional<double> rate) {
    NetworkLink link{"wlan0", LinkKind::wifi};
    link.ssid = "Site";
    link.signal_dbm = dbm;
    link.link_mbps = rate;
    return link;
}

// The empty second member sets this apart from the link to the gateway, which carries the
// gateway's address there. That address is the IPv4 one given to the ports above.
RunLink by_default(NetworkLink link) {
    return {AddressFamily::ipv4, "", "10.8.0.2", std::move(link)};
}
RunLink to_gateway(NetworkLink link) {
    return {AddressFamily::ipv4, "198.51.100.7", "10.8.0.2", std::move(link)};
}

// Reports that between them make every finding the engine writes.
const std::vector<Change>& every_kind_of_run() {
    // Built once and shared. Each entry is applied to a fresh passing report, so entries do not
    // build on each other and their order does not matter. The test sees only the findings these
    // runs provoke, so a new kind of finding needs a run here as well as a line on the page.
    static const std::vector<Change> runs{
        udp_failed("inconclusive", "UDP probe sent with no reply before timeout.", "probe=18"),
        tcp_failed("connected-no-openvpn-response", "", "probe=18"),
        tcp_failed("unexpected-response", "TCP probe got 0 bytes.", "bytes=0"),
        tcp_failed("unexpected-response", "TCP probe got something else.", "bytes=12"),
        tcp_failed("failed", "TCP connection failed: Connection refused", "refused"),
        udp_failed("failed", "UDP probe failed: Connection refused", "refused"),
        tcp_failed("failed", "TCP connection failed: Connection timed out", "timeout"),
        tcp_failed("failed", "TCP connection failed: Connection reset by peer", "reset"),
        udp_failed("failed", "UDP probe failed: Connection reset by peer", "reset"),
        udp_failed("failed", "UDP probe failed: Network is unreachable", "unreachable"),
        udp_failed("failed", "UDP probe failed: No address records resolved.", "noaddress"),
        tcp_failed("failed", "TCP connection failed: Too many open files", "socket"),
        [](AssessmentReport& report) {
            // Differs from nothing_resolved in that the speed test keeps its results and the
            // host's network is left alone.
            const std::string lookup = "failed: Temporary failure in name resolution";
            udp_failed("failed", "UDP probe " + lookup, "resolver")(report);
            tcp_failed("failed", "TCP connection " + lookup, "resolver")(report);
            report.dns_result =
                TestResult{"DNS", std::string(DNS_NAME), std::nullopt,           "failed",
                           false, std::nullopt,          "DNS lookup " + lookup, "resolver"};
        },
        [](AssessmentReport& report) {
            // The lookup ended without an address, which is kept apart from a resolver failure by
            // the details "noaddress"; the tunnel suites still pass.
            report.dns_result = TestResult{"DNS",
                                           std::string(DNS_NAME),
                                           std::nullopt,
                                           "failed",
                                           false,
                                           std::nullopt,
                                           "DNS lookup failed: No address records resolved.",
                                           "noaddress"};
        },
        [](AssessmentReport& report) {
            // Both families went unanswered alike, unlike the divided runs, where IPv4 answers.
            report.udp_ok = false;
            report.udp_results = {
                port("UDP", 1194, "inconclusive", "", "probe=18",
                     {{AddressFamily::ipv6, "2001:db8::7", "inconclusive", std::nullopt},
                      {AddressFamily::ipv4, "198.51.100.7", "inconclusive", std::nullopt}})};
        },
        divided("inconclusive", "probe=18", true),
        divided("connected-no-openvpn-response", "probe=18", false),
        divided("unexpected-response", "bytes=12", false),
        divided("failed", "refused", false),
        upload(2.4),
        upload(0.4),
        upload(41.4),
        [](AssessmentReport& report) {
            // The figures fit together: 1,200 lost of 100,000 is 0.012.
            report.speed_results->upload_loss =
                LossFigure{0.012, 100'000, 1'200, "retransmitted segments"};
        },
        [](AssessmentReport& report) {
            // Likewise 3,000 of 100,000 is 0.03, this time for the download and with another way
            // of counting.
            report.speed_results->download_loss =
                LossFigure{0.03, 100'000, 3'000, "gaps in arrival"};
        },
        speed_failed("speedtest.net: could not resolve www.speedtest.net"),
        speed_failed(""),
        speed_failed(std::string(SPEEDTEST_NOT_INSTALLED)),
        [](AssessmentReport& report) {
            // The results have to go, or the report would be both measured and skipped.
            report.speed_results.reset();
            report.speed_skipped = true;
        },
        speed_stopped_by("lookup"),
        speed_stopped_by("route"),
        speed_stopped_by("certificate"),
        through_proxy(true),
        through_proxy(false),
        // A run that one cause stopped: its finding first, the others point to it.
        nothing_resolved(HostNetwork{{}, {}, {}}, "route"),
        nothing_resolved(HostNetwork{{AddressFamily::ipv4}, {AddressFamily::ipv4}, {"10.0.0.1"}},
                         "lookup"),
        [](AssessmentReport& report) { report = sample_reports::behind_login_page(); },
        over({by_default(VPN), to_gateway(VPN)}),
        over({by_default(VPN), to_gateway(CABLE)}),
        over({by_default(CABLE), to_gateway(VPN)}),
        over({to_gateway(VPN)}),
        over({by_default(radio(-80, 866.7))}),
        over({by_default(radio(-50, 40.0))}),
        over({by_default(radio(-50, 866.7))}),
        over({by_default(radio(std::nullopt, std::nullopt))}),
    };
    return runs;
}

// Both tests look for a part of the entry's text, so an entry headed "ERROR or WARNING" accepts
// either severity, and one for "Tunnel UDP or Tunnel TCP" accepts either check.
bool listed_under(const PageFinding& entry, const Finding& finding) {
    std::string severity(severity_word(finding.severity));
    // The page writes severities in capitals. The character is taken as unsigned because toupper
    // is undefined for negative values.
    std::transform(severity.begin(), severity.end(), severity.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return entry.severities.find(severity) != std::string::npos &&
           entry.checks.find(check_title(finding.check)) != std::string::npos;
}

TEST(ReadingResultsPage, ListsEveryFindingAsTheProgramWritesIt) {
    // Not const, because the loops below mark its entries as seen.
    Page listed = parse(page());
    // Stops early when the page is missing or its lines have changed form; otherwise each finding
    // would be reported as not listed.
    ASSERT_FALSE(listed.findings.empty()) << "no findings found in " << READING_RESULTS_SOURCE;
    std::string additions;
    for (const PageFinding& addition : listed.additions) {
        // Joins the additions into one alternation, such as "X|Y".
        additions += (additions.empty() ? "" : "|") + addition.pattern;
    }
    for (const Change& change : every_kind_of_run()) {
        AssessmentReport report = passing();
        change(report);
        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        // Each run in the list has to cause at least one finding; one that causes none is a
        // mistake in the list or a finding that is gone.
        ASSERT_FALSE(all.empty());
        for (const Finding& finding : all) {
            bool found = false;
            for (PageFinding& entry : listed.findings) {
                // Matches the entry followed by any number of additions, each after a space: for
                // entry A and additions X and Y, both "A" and "A X Y" fit.
                const std::regex whole("(?:" + entry.pattern + ")(?: (?:" + additions + "))*");
                if (listed_under(entry, finding) && std::regex_match(finding.text, whole)) {
                    // The search goes on after a hit, so each entry that fits is marked and not
                    // just the first.
                    entry.seen = found = true;
                }
            }
            EXPECT_TRUE(found) << "not on the page, or under another severity or check: "
                               << finding.text;
            for (PageFinding& addition : listed.additions) {
                // The addition has to end the finding. In "A X Y" this marks Y but not X, so an
                // addition needs some run in which it comes last.
                if (std::regex_search(finding.text, std::regex(" (?:" + addition.pattern + ")$"))) {
                    addition.seen = true;
                }
            }
        }
    }
    // The opposite direction: what the page quotes but no run has written.
    for (const auto* entries : {&listed.findings, &listed.additions}) {
        for (const PageFinding& entry : *entries) {
            EXPECT_TRUE(entry.seen) << "no run writes this finding any more: " << entry.quoted;
        }
    }
}

// The report goes to a customer who has none of the program's files: it names
// the page by its title, never by a path on the installer's computer.
TEST(ReadingResultsPage, TheReportNamesThePageByItsTitle) {
    const std::string text = page();
    // Skips the two characters "# " and stops at the end of the first line: in "# Reading" the
    // line break is at 9, and 9 - 2 = 7 characters are taken.
    const std::string title = text.substr(2, text.find('\n') - 2);
    ASSERT_TRUE(text.starts_with("# ")) << "the page starts with its title";
    const report::ReportContext context{"EAST", "tunnel-east.orvantis.cloud", {}, "", "",
                                        "",     FrontEnd::command_line};
    // Covers a run without trouble and one stopped at the start, as the reference to the page must
    // be in both.
    for (const AssessmentReport& report : {passing(), sample_reports::offline_report()}) {
        const std::string html = report::report_html(report::run_view(report, context, 1.0));
        EXPECT_NE(html.find("The page " + title + ", which comes with"), std::string::npos);
        EXPECT_EQ(html.find("reading-results.md"), std::string::npos);
        EXPECT_EQ(html.find("/usr/"), std::string::npos);
    }
}

TEST(ReadingResultsPage, NamesWhatTheReportsAllowListNames) {
    const std::string text = page();
    const auto on_page = [&text](const std::string& words) {
        return text.find(words) != std::string::npos;
    };
    // Goes through each region, because the gateway's host differs between them and the page needs
    // a table row for each.
    for (const auto& [region, gateway] : SERVER_OPTIONS) {
        EXPECT_TRUE(on_page("| Tunnel gateway (region " + std::string(region) + ") | `" +
                            std::string(gateway) + "` |"))
            << gateway;
        for (const report::AllowListRow& row : report::allow_list(passing(), gateway)) {
            EXPECT_TRUE(on_page(row.traffic)) << row.traffic;
            // The bars on both sides make the search match a whole table cell and not a part of a
            // longer one.
            EXPECT_TRUE(on_page("| " + row.needed_by + " |")) << row.needed_by;
            // The gateway's row is named with its region on the page, so its plain name is not
            // looked for here; the check at the top of the loop covers it.
            if (row.destination != "Tunnel gateway") {
                EXPECT_TRUE(on_page("| " + row.destination + " |")) << row.destination;
            }
        }
    }
    // Every region's run resolves the one API host; the page says so where it lists it.
    EXPECT_TRUE(on_page("| API host | `" + std::string(DNS_NAME) + "` (one for every region) |"));
    // These hosts are looked for one by one in code quotes, wherever they stand on the page.
    for (const SpeedtestNetworkHosts& network : speedtest_network_hosts()) {
        for (const std::string& host : network.hosts) {
            EXPECT_TRUE(on_page("`" + host + "`")) << host;
        }
    }
}

}  // namespace
}  // namespace site_assessment
