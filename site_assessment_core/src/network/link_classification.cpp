#include "network/link_classification.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "site_assessment_core/network_link.hpp"

namespace site_assessment {

namespace {

// ARPHRD_* values of <linux/if_arp.h>, spelt out so Windows builds this too.
constexpr int ARPHRD_ETHER_TYPE = 1;
constexpr int ARPHRD_PPP_TYPE = 512;
constexpr int ARPHRD_RAWIP_TYPE = 519;
constexpr int ARPHRD_TUNNEL_TYPE = 768;
constexpr int ARPHRD_TUNNEL6_TYPE = 769;
constexpr int ARPHRD_LOOPBACK_TYPE = 772;
constexpr int ARPHRD_SIT_TYPE = 776;
constexpr int ARPHRD_IPGRE_TYPE = 778;
constexpr int ARPHRD_IP6GRE_TYPE = 823;
constexpr unsigned long TUN_FLAG_TAP = 0x0002;  // IFF_TAP of <linux/if_tun.h>

// IF_TYPE_* values of <ipifcons.h>.
constexpr unsigned long IF_ETHERNET = 6;
constexpr unsigned long IF_PPP = 23;
constexpr unsigned long IF_LOOPBACK = 24;
constexpr unsigned long IF_IEEE80211 = 71;
constexpr unsigned long IF_TUNNEL = 131;
constexpr unsigned long IF_WWANPP = 243;
constexpr unsigned long IF_WWANPP2 = 244;

// Words of the adapter descriptions that VPN clients install.
constexpr std::array<std::string_view, 3> VPN_DESCRIPTIONS{"vpn", "anyconnect", "pangp"};

// Drivers of mobile-broadband modems and of a phone's USB tethering.
constexpr std::array<std::string_view, 4> MOBILE_DRIVERS{"qmi_wwan", "cdc_mbim", "mhi_net",
                                                         "ipheth"};

bool contains_word(std::string_view text, std::string_view word) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower.find(word) != std::string::npos;
}

LinkClass vpn(std::string tunnel) { return {LinkKind::vpn, std::move(tunnel)}; }

}  // namespace

std::string_view link_kind_key(LinkKind kind) {
    switch (kind) {
        case LinkKind::wired:
            return "wired";
        case LinkKind::wifi:
            return "wifi";
        case LinkKind::vpn:
            return "vpn";
        case LinkKind::mobile:
            return "mobile";
        case LinkKind::loopback:
            return "loopback";
        case LinkKind::unknown:
            break;
    }
    return "unknown";
}

LinkClass classify_linux_interface(const LinuxInterfaceFacts& facts) {
    if (facts.wireless || facts.devtype == "wlan") {
        return {LinkKind::wifi};
    }
    if (facts.tun_flags) {
        return vpn((*facts.tun_flags & TUN_FLAG_TAP) != 0 ? "tap" : "tun");
    }
    if (facts.devtype == "wireguard") {
        return vpn("wireguard");
    }
    if (facts.devtype == "wwan" || std::find(MOBILE_DRIVERS.begin(), MOBILE_DRIVERS.end(),
                                             facts.driver) != MOBILE_DRIVERS.end()) {
        return {LinkKind::mobile};
    }
    if (!facts.type) {
        return {};
    }
    switch (*facts.type) {
        case ARPHRD_ETHER_TYPE:
            return {LinkKind::wired};
        case ARPHRD_PPP_TYPE:
            return vpn("ppp");
        case ARPHRD_RAWIP_TYPE:
            return {LinkKind::mobile};
        case ARPHRD_TUNNEL_TYPE:
        case ARPHRD_TUNNEL6_TYPE:
        case ARPHRD_SIT_TYPE:
        case ARPHRD_IPGRE_TYPE:
        case ARPHRD_IP6GRE_TYPE:
            return vpn("ip-tunnel");
        case ARPHRD_LOOPBACK_TYPE:
            return {LinkKind::loopback};
        default:
            return {};
    }
}

LinkClass classify_windows_adapter(unsigned long if_type, std::string_view description) {
    // VPN clients show as Ethernet or as a virtual adapter; their driver's name says which.
    if (contains_word(description, "wireguard")) {
        return vpn("wireguard");
    }
    if (contains_word(description, "wintun") ||
        contains_word(description, "openvpn data channel offload")) {
        return vpn("tun");
    }
    if (contains_word(description, "tap-windows")) {
        return vpn("tap");
    }
    switch (if_type) {
        case IF_IEEE80211:
            return {LinkKind::wifi};
        case IF_WWANPP:
        case IF_WWANPP2:
            return {LinkKind::mobile};
        case IF_PPP:
            return vpn("ppp");
        case IF_TUNNEL:
            return vpn("ip-tunnel");
        case IF_LOOPBACK:
            return {LinkKind::loopback};
        default:
            break;
    }
    for (const std::string_view word : VPN_DESCRIPTIONS) {
        if (contains_word(description, word)) {
            return vpn("");
        }
    }
    return if_type == IF_ETHERNET ? LinkClass{LinkKind::wired} : LinkClass{};
}

void add_windows_wifi_figures(NetworkLink& link, std::string_view ssid, unsigned long quality,
                              unsigned long tx_rate_kbps) {
    constexpr std::size_t LONGEST_SSID = 32;
    if (!ssid.empty() && ssid.size() <= LONGEST_SSID) {
        link.ssid = std::string(ssid);
    }
    if (quality <= 100) {
        link.signal_percent = static_cast<int>(quality);
    }
    if (tx_rate_kbps > 0) {
        link.link_mbps = static_cast<double>(tx_rate_kbps) / 1000.0;
    }
}

}  // namespace site_assessment
