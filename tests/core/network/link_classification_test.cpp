// What an interface is, from what Linux or Windows shows of it; built into
// the Linux tests and into the Windows tests run under Wine.
#include "network/link_classification.hpp"

#include <gtest/gtest.h>

#include <string>

namespace site_assessment {

namespace {}  // namespace

void PrintTo(const LinkClass& found, std::ostream* out) {
    *out << static_cast<int>(found.kind) << " '" << found.tunnel << "'";
}

namespace {

TEST(LinkClassification, WindowsAdaptersByTypeAndDescription) {
    struct Case {
        unsigned long if_type;
        std::string description;
        LinkClass expected;
    };
    const Case cases[] = {
        {6, "Intel(R) Ethernet Connection (7) I219-LM", {LinkKind::wired}},
        {71, "Intel(R) Wi-Fi 6 AX201 160MHz", {LinkKind::wifi}},
        {243, "Generic Mobile Broadband Adapter", {LinkKind::mobile}},
        {23, "WAN Miniport (PPTP)", {LinkKind::vpn, "ppp"}},
        {131, "Microsoft Teredo Tunneling Adapter", {LinkKind::vpn, "ip-tunnel"}},
        {24, "Software Loopback Interface 1", {LinkKind::loopback}},
        // A VPN's adapter passes for Ethernet or a virtual adapter: its driver tells.
        {6, "TAP-Windows Adapter V9", {LinkKind::vpn, "tap"}},
        {53, "Wintun Userspace Tunnel", {LinkKind::vpn, "tun"}},
        {53, "OpenVPN Data Channel Offload", {LinkKind::vpn, "tun"}},
        {53, "WireGuard Tunnel", {LinkKind::vpn, "wireguard"}},
        {6,
         "Cisco AnyConnect Secure Mobility Client Virtual Miniport Adapter for Windows x64",
         {LinkKind::vpn}},
        {53, "PANGP Virtual Ethernet Adapter Secure", {LinkKind::vpn}},
        {6, "Fortinet SSL VPN Virtual Ethernet Adapter", {LinkKind::vpn}},
        {53, "Hyper-V Virtual Ethernet Adapter", {LinkKind::unknown}},
        {1, "", {LinkKind::unknown}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_windows_adapter(c.if_type, c.description), c.expected)
            << c.if_type << " " << c.description;
    }
}

TEST(LinkClassification, WindowsWifiFiguresInTheirRangeOnly) {
    struct Case {
        std::string ssid;
        unsigned long quality;
        unsigned long tx_kbps;
        std::optional<std::string> expected_ssid;
        std::optional<int> expected_percent;
        std::optional<double> expected_mbps;
    };
    const Case cases[] = {
        {"Site-Net", 87, 866700, "Site-Net", 87, 866.7},
        {"", 0, 0, std::nullopt, 0, std::nullopt},
        {std::string(33, 'x'), 101, 54000, std::nullopt, std::nullopt, 54.0},
        {std::string("\0\x01", 2), 100, 1, std::string("\0\x01", 2), 100, 0.001},
    };
    for (const Case& c : cases) {
        NetworkLink link{"Wi-Fi", LinkKind::wifi};
        add_windows_wifi_figures(link, c.ssid, c.quality, c.tx_kbps);
        EXPECT_EQ(link.ssid, c.expected_ssid) << c.ssid;
        EXPECT_EQ(link.signal_percent, c.expected_percent) << c.quality;
        EXPECT_EQ(link.link_mbps, c.expected_mbps) << c.tx_kbps;
    }
}

TEST(LinkClassification, LinuxFactsThatDisagreeFollowTheStrongestSign) {
    struct Case {
        std::string what;
        LinuxInterfaceFacts facts;
        LinkClass expected;
    };
    const Case cases[] = {
        {"a radio's type is Ethernet", {1, std::nullopt, true}, {LinkKind::wifi}},
        {"a tap device is Ethernet by type", {1, 0x1002UL}, {LinkKind::vpn, "tap"}},
        {"a modem's driver without a DEVTYPE",
         {1, std::nullopt, false, "", "cdc_mbim"},
         {LinkKind::mobile}},
        {"a GRE tunnel", {778}, {LinkKind::vpn, "ip-tunnel"}},
        {"a type of its own", {65534}, {LinkKind::unknown}},
        {"nothing read", {}, {LinkKind::unknown}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classify_linux_interface(c.facts), c.expected) << c.what;
    }
}

}  // namespace

}  // namespace site_assessment
