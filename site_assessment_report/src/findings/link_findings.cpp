/*
 * Judges whether the link that the run took distorts its results. vpn_finding sorts the report's
 * links into default routes, which have an empty destination, and routes to gateways, then words
 * its warning by which of them went through a VPN. wifi_finding sets the radio's signal and link
 * rate against the faster measured rate, and gives a warning when the radio is the likely limit or
 * a note otherwise.
 */
#include "findings/link_findings.hpp"

#include <algorithm>
#include <string>
#include <vector>

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_report/run_link.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

// Below this signal, or at this share of the link's rate, the radio is likely the limit.
constexpr int WEAK_SIGNAL_DBM = -70;
// On this scale 60% is -100 + 60 / 2 = -70 dBm, the same level as WEAK_SIGNAL_DBM. Change the two
// together.
constexpr int WEAK_SIGNAL_PERCENT = 60;  // Windows' quality: 100% is -50 dBm, 0% is -100 dBm
// On a 100 Mbps link, 50 Mbps or more counts as near the link's rate and less than 25 Mbps as well
// below it; between the two, the rate says nothing about the radio.
constexpr double NEAR_LINK_RATE = 0.5;
// Under this share of the link's rate with a good signal, the radio is probably not the limit.
constexpr double WELL_BELOW_LINK_RATE = 0.25;

bool is_vpn(const RunLink& link) { return link.link.kind == LinkKind::vpn; }

std::string vpn_name(const RunLink& link) {
    return link.link.interface_name +
           (link.local_address.empty() ? "" : ", address " + link.local_address);
}

std::vector<std::string> destinations(const std::vector<const RunLink*>& links) {
    std::vector<std::string> addresses;
    for (const RunLink* link : links) {
        addresses.push_back(link->destination);
    }
    return addresses;
}

const std::string VPN_NEXT_STEP =
    "Disconnect the VPN, or connect this computer to the site's network directly, and run the "
    "assessment again.";

struct Measured {
    std::string direction;
    double mbps;
};

// The faster of the two directions the speed test measured.
std::optional<Measured> fastest_rate(const AssessmentReport& report) {
    // Starts from the upload, which speed results always hold, and lets the download replace it
    // only if it was measured and is strictly faster. Without speed results there is no rate to
    // compare.
    if (!report.speed_results) {
        return std::nullopt;
    }
    const SpeedResults& speed = *report.speed_results;
    Measured fastest{"upload", speed.upload_mbps_raw};
    if (speed.download_mbps_raw && *speed.download_mbps_raw > fastest.mbps) {
        fastest = {"download", *speed.download_mbps_raw};
    }
    return fastest;
}

// A dBm reading wins over a percentage. Having neither gives nullopt and not false, so that
// wifi_finding does not call an unread signal good.
std::optional<bool> weak_signal(const NetworkLink& link) {
    if (link.signal_dbm) {
        return *link.signal_dbm <= WEAK_SIGNAL_DBM;
    }
    if (link.signal_percent) {
        return *link.signal_percent <= WEAK_SIGNAL_PERCENT;
    }
    return std::nullopt;
}

std::string mbps(double value) { return format_fixed(value, 1) + " Mbps"; }

}  // namespace

std::optional<Finding> vpn_finding(const AssessmentReport& report) {
    // These pointers refer to elements of report.links, so they hold only as long as the report
    // does.
    std::vector<const RunLink*> default_vpn, gateways_inside, gateways_outside;
    const RunLink* default_direct = nullptr;
    for (const RunLink& link : report.links) {
        if (link.destination.empty()) {
            if (is_vpn(link)) {
                default_vpn.push_back(&link);
            } else if (default_direct == nullptr) {
                // Keeps the first default route outside a VPN; later ones are not mentioned.
                default_direct = &link;
            }
        } else {
            (is_vpn(link) ? gateways_inside : gateways_outside).push_back(&link);
        }
    }
    // Also holds when no gateway has a link of its own, since nothing then shows that a probe went
    // outside the VPN.
    if (!default_vpn.empty() && gateways_outside.empty()) {
        return Finding{Check::network, Severity::warning,
                       "This run went through a VPN on this computer (" +
                           vpn_name(*default_vpn.front()) +
                           "), so the tunnel, DNS and speed results describe the VPN's path, not "
                           "the site's.",
                       VPN_NEXT_STEP};
    }
    // The case above has returned unless some gateway was reached outside the VPN, so
    // gateways_outside has a front element here.
    if (!default_vpn.empty()) {
        return Finding{Check::network, Severity::warning,
                       "This run went partly through a VPN on this computer (" +
                           vpn_name(*default_vpn.front()) +
                           "): the default route goes through it, so the DNS and speed results "
                           "describe the VPN's path, not the site's; the tunnel probes to " +
                           joined(destinations(gateways_outside), "and") +
                           " went outside it, over " +
                           gateways_outside.front()->link.interface_name + ".",
                       VPN_NEXT_STEP};
    }
    // No default route goes through a VPN from here on, so only the probes to these gateways were
    // affected.
    if (!gateways_inside.empty()) {
        const std::string rest = default_direct != nullptr
                                     ? "DNS and the speed test went outside it, over " +
                                           default_direct->link.interface_name
                                     : "the rest of the run went outside it";
        return Finding{
            Check::network, Severity::warning,
            "The tunnel probes to " + joined(destinations(gateways_inside), "and") +
                " went through a VPN on this computer (" + vpn_name(*gateways_inside.front()) +
                "), so the tunnel results describe the VPN's path, not the site's; " + rest + ".",
            VPN_NEXT_STEP};
    }
    return std::nullopt;
}

std::optional<Finding> wifi_finding(const AssessmentReport& report) {
    const std::optional<RunLink> link = run_link(report);
    if (!link || link->link.kind != LinkKind::wifi) {
        return std::nullopt;
    }
    const NetworkLink& radio = link->link;
    const std::string read = radio_text(radio);
    std::string text = "This run went over Wi-Fi (" + radio.interface_name +
                       (read.empty() ? "" : ": " + read) + ")";
    const std::optional<bool> weak = weak_signal(radio);
    const std::optional<Measured> fastest = fastest_rate(report);
    // Needs both a measured rate and a link rate; if either is missing this is false. 60 Mbps
    // measured on a 100 Mbps link is near, as 60 >= 50.
    const bool near_rate =
        fastest && radio.link_mbps && fastest->mbps >= NEAR_LINK_RATE * *radio.link_mbps;
    if (weak.value_or(false) || near_rate) {
        // A weak signal takes precedence in the wording. The other branch is reached only through
        // near_rate, which makes sure that fastest is set.
        text += weak.value_or(false) ? ", and the signal is weak"
                                     : ", and the measured " + fastest->direction + " (" +
                                           mbps(fastest->mbps) + ") comes near the link's rate";
        text +=
            ": the camera estimate is then the radio's limit, not the site's, and cameras on "
            "cable can get more.";
        return Finding{Check::network, Severity::warning, std::move(text),
                       "Connect this computer by cable to the cameras' network, or move nearer "
                       "the access point, and run the assessment again."};
    }
    // A weak signal has returned above, so a reading that is present here is a good one. The radio
    // is cleared only with that reading and both rates: 20 Mbps on a 100 Mbps link qualifies, as
    // 20 < 25.
    if (weak && fastest && radio.link_mbps &&
        fastest->mbps < WELL_BELOW_LINK_RATE * *radio.link_mbps) {
        text +=
            ". The signal is good and the measured rates are well below the link's rate, so the "
            "radio is probably not what limited them.";
    } else {
        text += ", not by cable as the cameras will be.";
    }
    return Finding{Check::network, Severity::note, std::move(text),
                   "For the cameras' own figures, run the assessment again by cable on the "
                   "cameras' network."};
}

}  // namespace site_assessment
