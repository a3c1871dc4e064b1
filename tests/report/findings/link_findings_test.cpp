// What the findings say of the link the run went out by: a VPN first, the
// Wi-Fi note or warning last, nothing for a cable.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/run_link.hpp"

namespace site_assessment {
namespace {

// Builds assessment reports by hand and checks what the findings and the link helpers make of the
// network links recorded in them. The builders feed one another: a link is wrapped as the default
// route or as the route toward the gateway, report_over() puts those routes into an otherwise
// fixed report, and the tests vary the links, the two measured rates and the upload loss. The
// probes and toward_gateway() both use this one address, so a route and the tunnel probes in a
// report speak of the same gateway.
const std::string GATEWAY_ADDRESS = "198.51.100.7";

// The success flag is derived from the status, so the two cannot disagree: "reachable" gives a
// passed probe, while another word such as "inconclusive" gives a failed one.
TestResult probe(const std::string& kind, int port, const std::string& status) {
    return TestResult{kind,
                      "tunnel-east.orvantis.cloud",
                      port,
                      status,
                      status == "reachable",
                      10.0,
                      "",
                      "",
                      {GATEWAY_ADDRESS}};
}

// UDP filtered, so that the link's finding has another to stand beside.
AssessmentReport report_over(std::vector<RunLink> links, double download, double upload) {
    // The two suite flags are written by hand and have to agree with the probes beside them: UDP
    // false with two inconclusive ports, TCP true with two reachable ones.
    AssessmentReport report{
        false,
        {probe("UDP", 1194, "inconclusive"), probe("UDP", 1294, "inconclusive")},
        true,
        {probe("TCP", 443, "reachable"), probe("TCP", 444, "reachable")},
        TestResult{"DNS", "api-east.orvantis.cloud", std::nullopt, "resolved", true, 2.0, "",
                   "resolved"},
        SpeedResults{"12 ms", "", "", "ACME - Lyon, FR", upload},
        std::nullopt};
    // The upload went in through the initializer above, the download is set here. Both are
    // compared with the link's rate, so a case passes them as a pair, such as 72.2 down and 20 up.
    report.speed_results->download_mbps_raw = download;
    report.links = std::move(links);
    return report;
}

// Each reading can be missing on its own. The network name is set regardless, which is why the
// case with no readings still expects "Site-Net" in its text.
NetworkLink wifi(std::optional<int> dbm, std::optional<int> percent, std::optional<double> rate) {
    NetworkLink link{"wlan0", LinkKind::wifi, "", "iwlwifi"};
    link.ssid = "Site-Net";
    link.signal_dbm = dbm;
    link.signal_percent = percent;
    link.link_mbps = rate;
    return link;
}

RunLink default_route(NetworkLink link, std::string address = "192.0.2.20") {
    return {AddressFamily::ipv4, "", std::move(address), std::move(link)};
}

RunLink toward_gateway(NetworkLink link, std::string address) {
    return {AddressFamily::ipv4, GATEWAY_ADDRESS, std::move(address), std::move(link)};
}

// The builders take a link by value, so one constant can serve as both routes of a report and in
// several cases without them affecting each other.
const NetworkLink TUN{"tun0", LinkKind::vpn, "tun"};
const NetworkLink CABLE{"eth0", LinkKind::wired, "", "e1000e"};

TEST(LinkFindings, EachLinkGivesItsFindingInItsPlace) {
    struct Case {
        std::string what;
        AssessmentReport report;
        // The finding expected first (a VPN) or last (Wi-Fi), or none at all.
        std::optional<Severity> severity;
        // True examines the front of the findings, false the back. It has no effect where severity
        // is empty, since the loop moves on before reading it.
        bool first;
        std::string text;  // as it stands, or the part that tells this case
    };
    // The Wi-Fi cases turn on the share of the link's rate that was measured: 90 of 866.7 Mbps is
    // about 10 % and counts as well below, 90 of 300 is 30 % and gets neither remark, 72.2 of
    // 144.4 is 50 % and counts as near. In the upload case 40 of 65 is about 62 %, while the
    // download stays at 31 %, so the upload is the one named.
    const Case cases[] = {
        {"a cable: nothing",
         report_over({default_route(CABLE), toward_gateway(CABLE, "192.0.2.20")}, 90, 20),
         std::nullopt, false, ""},
        {"no link read: nothing", report_over({}, 90, 20), std::nullopt, false, ""},
        {"a full-tunnel VPN",
         report_over({default_route(TUN, "10.8.0.2"), toward_gateway(TUN, "10.8.0.2")}, 90, 20),
         Severity::warning, true,
         "This run went through a VPN on this computer (tun0, address 10.8.0.2), so the tunnel, "
         "DNS and speed results describe the VPN's path, not the site's."},
        {"a split tunnel that leaves the gateway outside",
         report_over({default_route(TUN, "10.8.0.2"), toward_gateway(CABLE, "192.0.2.20")}, 90, 20),
         Severity::warning, true,
         "This run went partly through a VPN on this computer (tun0, address 10.8.0.2): the "
         "default route goes through it, so the DNS and speed results describe the VPN's path, "
         "not the site's; the tunnel probes to 198.51.100.7 went outside it, over eth0."},
        {"a split tunnel that takes only the gateway",
         report_over({default_route(CABLE), toward_gateway(TUN, "10.8.0.2")}, 90, 20),
         Severity::warning, true,
         "The tunnel probes to 198.51.100.7 went through a VPN on this computer (tun0, address "
         "10.8.0.2), so the tunnel results describe the VPN's path, not the site's; DNS and the "
         "speed test went outside it, over eth0."},
        {"Wi-Fi, a good signal, rates well below the link's",
         report_over({default_route(wifi(-48, std::nullopt, 866.7))}, 90, 20), Severity::note,
         false,
         "This run went over Wi-Fi (wlan0: network \"Site-Net\", signal -48 dBm, link rate 866.7 "
         "Mbps). The signal is good and the measured rates are well below the link's rate, so "
         "the radio is probably not what limited them."},
        {"Wi-Fi, nothing read but the kind",
         report_over({default_route(wifi(std::nullopt, std::nullopt, std::nullopt))}, 90, 20),
         Severity::note, false,
         "This run went over Wi-Fi (wlan0: network \"Site-Net\"), not by "
         "cable as the cameras will be."},
        {"Wi-Fi, a good signal, a rate between well below and near",
         report_over({default_route(wifi(-55, std::nullopt, 300.0))}, 90, 20), Severity::note,
         false, "not by cable as the cameras will be."},
        {"Wi-Fi, a weak signal in dBm",
         report_over({default_route(wifi(-70, std::nullopt, 866.7))}, 90, 20), Severity::warning,
         false, ", and the signal is weak: the camera estimate is then the radio's limit"},
        {"Wi-Fi, a weak signal in per cent",
         report_over({default_route(wifi(std::nullopt, 60, std::nullopt))}, 90, 20),
         Severity::warning, false, "signal 60%), and the signal is weak"},
        {"Wi-Fi, a good signal, the download near the link's rate",
         report_over({default_route(wifi(-50, std::nullopt, 144.4))}, 72.2, 20), Severity::warning,
         false, ", and the measured download (72.2 Mbps) comes near the link's rate"},
        {"Wi-Fi, the upload near the link's rate",
         report_over({default_route(wifi(-50, std::nullopt, 65.0))}, 20, 40), Severity::warning,
         false, ", and the measured upload (40.0 Mbps) comes near the link's rate"},
    };
    for (const Case& c : cases) {
        const std::vector<Finding> all = findings(c.report, FrontEnd::command_line);
        // The link's finding is recognised by its check and not by its wording, so a second one
        // with a different text would still be counted.
        const auto is_link_finding = [](const Finding& finding) {
            return finding.check == Check::network;
        };
        const auto count = std::count_if(all.begin(), all.end(), is_link_finding);
        // Has to come before the checks below, which dereference the severity and expect a finding
        // to exist.
        if (!c.severity) {
            EXPECT_EQ(count, 0) << c.what;
            continue;
        }
        // Exactly one, even where the report holds two routes: a split tunnel is told in a single
        // finding.
        ASSERT_EQ(count, 1) << c.what;
        // With a single finding the front and the back would be the same element, and the check of
        // its place would pass wherever it was put.
        ASSERT_GE(all.size(), 2U) << c.what << ": the UDP finding stays";
        const Finding& finding = c.first ? all.front() : all.back();
        EXPECT_TRUE(is_link_finding(finding)) << c.what;
        EXPECT_EQ(finding.severity, *c.severity) << c.what;
        // A search for a part, so a case may give the whole text or just the fragment that sets it
        // apart from its neighbours.
        EXPECT_NE(finding.text.find(c.text), std::string::npos) << c.what << ": " << finding.text;
    }
}

TEST(LinkFindings, TheRunsLinkIsTheDefaultRouteElseTheGatewaysInterface) {
    EXPECT_FALSE(run_link(report_over({}, 90, 20)));
    EXPECT_FALSE(went_over_wifi(report_over({}, 90, 20)));
    // With no default route in the report, the interface toward the gateway stands for the run's
    // link.
    const AssessmentReport gateway_only =
        report_over({toward_gateway(wifi(-50, std::nullopt, 65.0), "192.0.2.20")}, 90, 20);
    ASSERT_TRUE(run_link(gateway_only));
    EXPECT_EQ(run_link(gateway_only)->destination, GATEWAY_ADDRESS);
    EXPECT_TRUE(went_over_wifi(gateway_only));
    // The gateway's Wi-Fi route is listed first on purpose: the default route has to win by what
    // it is, not by its position, and the run then does not count as Wi-Fi.
    const AssessmentReport both = report_over(
        {toward_gateway(wifi(-50, std::nullopt, 65.0), "192.0.2.20"), default_route(CABLE)}, 90,
        20);
    EXPECT_EQ(run_link(both)->link.interface_name, "eth0");
    EXPECT_FALSE(went_over_wifi(both));
    EXPECT_EQ(link_text(*run_link(both)), "eth0 (wired), address 192.0.2.20");
}

TEST(LinkFindings, LossOverWiFiNamesTheRadioFirst) {
    // Runs the full findings on a report with upload loss and hands back the advice of the loss
    // finding, picked out by its words because other findings are in the list too.
    const auto loss_next_step = [](std::vector<RunLink> links) {
        AssessmentReport report = report_over(std::move(links), 90, 20);
        // The figures agree with each other: 480 of 40,000 is 0.012, or 1.2 %, enough for a
        // warning. No latency under load is set, so the loss is not put down to a full queue.
        report.speed_results->upload_loss =
            LossFigure{0.012, 40'000, 480, "retransmitted segments"};
        for (const Finding& finding : findings(report, FrontEnd::command_line)) {
            if (finding.text.find("lost packets") != std::string::npos) {
                return finding.next_step;
            }
        }
        // Spelled as a std::string because both returns of the lambda must have the same type. If
        // the finding is missing, the comparison fails with this text in the output.
        return std::string("no loss finding");
    };
    // The signal here is a good -48 dBm, so the radio is named first because the run went over
    // Wi-Fi, not because the signal was weak.
    EXPECT_EQ(loss_next_step({default_route(wifi(-48, std::nullopt, 866.7))}),
              "Ask for the link to be checked: the Wi-Fi first, since this run went over it (the "
              "radio is the likely place: distance, walls, interference), then the line and the "
              "router; then run the assessment again.");
    EXPECT_EQ(loss_next_step({default_route(CABLE)}),
              "Ask for the link to be checked: the line, the Wi-Fi and the router; then run the "
              "assessment again.");
}

}  // namespace
}  // namespace site_assessment
