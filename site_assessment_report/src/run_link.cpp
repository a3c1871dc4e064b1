/*
 * Picks the network link that stands for a run and puts links into words. run_link() chooses one
 * entry from the report's links and went_over_wifi() relies on that choice, while link_text() sets
 * what link_kind_text() and radio_text() return beside the interface name. Nothing here changes
 * the report or keeps state.
 */
#include "site_assessment_report/run_link.hpp"

#include <vector>

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

// A link with an empty destination wins wherever it stands in the list; without one the first link
// is taken, and an empty list gives no link.
std::optional<RunLink> run_link(const AssessmentReport& report) {
    for (const RunLink& link : report.links) {
        if (link.destination.empty()) {
            return link;
        }
    }
    if (!report.links.empty()) {
        return report.links.front();
    }
    return std::nullopt;
}

bool went_over_wifi(const AssessmentReport& report) {
    const std::optional<RunLink> link = run_link(report);
    return link && link->link.kind == LinkKind::wifi;
}

std::string link_kind_text(const NetworkLink& link) {
    switch (link.kind) {
        case LinkKind::wired:
            return "wired";
        case LinkKind::wifi:
            return "Wi-Fi";
        case LinkKind::vpn:
            return link.tunnel.empty() ? "VPN" : "VPN (" + link.tunnel + ")";
        case LinkKind::mobile:
            return "mobile broadband";
        case LinkKind::loopback:
            return "loopback";
        // Leaves the switch for the shared return below, which also catches a value outside the
        // enumerators.
        case LinkKind::unknown:
            break;
    }
    return "unknown kind";
}

std::string radio_text(const NetworkLink& link) {
    std::vector<std::string> parts;
    if (link.ssid) {
        parts.push_back("network \"" + *link.ssid + "\"");
    }
    // A dBm reading hides the percentage, so at most one signal part appears.
    if (link.signal_dbm) {
        parts.push_back("signal " + std::to_string(*link.signal_dbm) + " dBm");
    } else if (link.signal_percent) {
        parts.push_back("signal " + std::to_string(*link.signal_percent) + "%");
    }
    if (link.link_mbps) {
        parts.push_back("link rate " + format_fixed(*link.link_mbps, 1) + " Mbps");
    }
    std::string text;
    for (const std::string& part : parts) {
        text += (text.empty() ? "" : ", ") + part;
    }
    return text;
}

std::string link_text(const RunLink& link) {
    // With no radio facts the brackets hold the kind alone: "eth0 (wired)", against "wlan0 (Wi-Fi:
    // signal -60 dBm)".
    const std::string radio = radio_text(link.link);
    std::string text = link.link.interface_name + " (" + link_kind_text(link.link) +
                       (radio.empty() ? "" : ": " + radio) + ")";
    if (!link.local_address.empty()) {
        text += ", address " + link.local_address;
    }
    return text;
}

}  // namespace site_assessment
