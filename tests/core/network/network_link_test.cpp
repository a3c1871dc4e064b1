// The interface reader over fixture trees of /sys and /proc, the default
// routes, and the kernel's wireless replies from message fixtures.
#include <gtest/gtest.h>
#include <net/if.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "network/linux_link_reader.hpp"
#include "network/nl80211_radio.hpp"
#include "temporary_directory.hpp"

namespace site_assessment {

namespace {

namespace fs = std::filesystem;

// A tree under a fresh root: files with their text, symbolic links, and
// entries that are directories where the reader expects a file.
struct Tree {
    std::map<std::string, std::string> files{};
    std::map<std::string, std::string> links{};
    std::vector<std::string> directories{};
};

void build(const fs::path& root, const Tree& tree) {
    for (const auto& [path, text] : tree.files) {
        fs::create_directories((root / path).parent_path());
        std::ofstream(root / path) << text;
    }
    for (const auto& [path, target] : tree.links) {
        fs::create_directories((root / path).parent_path());
        fs::create_directory_symlink(target, root / path);
    }
    for (const std::string& path : tree.directories) {
        fs::create_directories(root / path);
    }
}

const std::string WIRELESS_HEADER =
    "Inter-| sta-|   Quality        |   Discarded packets               | Missed | WE\n"
    " face | tus | link level noise |  nwid  crypt   frag  retry   misc | beacon | 22\n";

std::string wireless_line(const std::string& name, const std::string& level) {
    return " " + name + ": 0000   40.  " + level +
           "  -256        0      0      0      0    12        0\n";
}

Tree wifi_tree(const std::string& level) {
    return {{{"sys/class/net/wlan0/type", "1\n"},
             {"sys/class/net/wlan0/uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\nIFINDEX=3\n"},
             {"proc/net/wireless", WIRELESS_HEADER + wireless_line("wlan0", level)}},
            {{"sys/class/net/wlan0/device/driver", "../../../bus/pci/drivers/iwlwifi"},
             {"sys/class/net/wlan0/phy80211", "../../ieee80211/phy0"}},
            {"sys/class/net/wlan0/wireless"}};
}

NetworkLink wifi(int dbm) {
    NetworkLink link{"wlan0", LinkKind::wifi, "", "iwlwifi"};
    link.signal_dbm = dbm;
    return link;
}

TEST(LinuxLinkReader, ReadsEachKindFromTheFixtureTree) {
    struct Case {
        std::string what;
        Tree tree;
        std::string interface_name;
        NetworkLink expected;
    };
    const Case cases[] = {
        {"wired",
         {{{"sys/class/net/eth0/type", "1\n"}, {"sys/class/net/eth0/uevent", "INTERFACE=eth0\n"}},
          {{"sys/class/net/eth0/device/driver", "../../../bus/pci/drivers/e1000e"}}},
         "eth0",
         {"eth0", LinkKind::wired, "", "e1000e"}},
        {"Wi-Fi, strong signal", wifi_tree("-48."), "wlan0", wifi(-48)},
        {"Wi-Fi, weak signal", wifi_tree("-83."), "wlan0", wifi(-83)},
        {"Wi-Fi whose driver gives no level in dBm: the signal is left out",
         wifi_tree("70."),
         "wlan0",
         {"wlan0", LinkKind::wifi, "", "iwlwifi"}},
        {"tun",
         {{{"sys/class/net/tun0/type", "65534\n"}, {"sys/class/net/tun0/tun_flags", "0x1001\n"}}},
         "tun0",
         {"tun0", LinkKind::vpn, "tun"}},
        {"tap: Ethernet by its type, a tunnel by its flags",
         {{{"sys/class/net/tap0/type", "1\n"}, {"sys/class/net/tap0/tun_flags", "0x1002\n"}}},
         "tap0",
         {"tap0", LinkKind::vpn, "tap"}},
        {"WireGuard",
         {{{"sys/class/net/wg0/type", "65534\n"},
           {"sys/class/net/wg0/uevent", "DEVTYPE=wireguard\n"}}},
         "wg0",
         {"wg0", LinkKind::vpn, "wireguard"}},
        {"PPP", {{{"sys/class/net/ppp0/type", "512\n"}}}, "ppp0", {"ppp0", LinkKind::vpn, "ppp"}},
        {"mobile broadband",
         {{{"sys/class/net/wwan0/type", "519\n"}, {"sys/class/net/wwan0/uevent", "DEVTYPE=wwan\n"}},
          {{"sys/class/net/wwan0/device/driver", "../../../bus/usb/drivers/qmi_wwan"}}},
         "wwan0",
         {"wwan0", LinkKind::mobile, "", "qmi_wwan"}},
        {"an unreadable type: nothing is guessed",
         {{{"sys/class/net/eth1/uevent", "INTERFACE=eth1\n"}}, {}, {"sys/class/net/eth1/type"}},
         "eth1",
         {"eth1", LinkKind::unknown}},
        {"an unreadable type, but the tunnel's flags say what it is",
         {{{"sys/class/net/tun1/tun_flags", "0x1001\n"}}, {}, {"sys/class/net/tun1/type"}},
         "tun1",
         {"tun1", LinkKind::vpn, "tun"}},
        {"a type that is no number",
         {{{"sys/class/net/eth2/type", "ether\n"}}},
         "eth2",
         {"eth2", LinkKind::unknown}},
        {"Wi-Fi without a line in /proc/net/wireless",
         {{{"sys/class/net/wlan1/type", "1\n"}, {"proc/net/wireless", WIRELESS_HEADER}},
          {},
          {"sys/class/net/wlan1/wireless"}},
         "wlan1",
         {"wlan1", LinkKind::wifi}},
        {"an interface the tree does not have", {}, "eth9", {"eth9", LinkKind::unknown}},
        {"a name that would leave the directory is not looked up",
         {{{"sys/class/type", "1\n"}}},
         "..",
         {"..", LinkKind::unknown}},
    };
    for (const Case& c : cases) {
        const testing::TemporaryDirectory root;
        build(root.path(), c.tree);
        EXPECT_EQ(read_linux_link(root.path(), c.interface_name), c.expected) << c.what;
    }
}

TEST(LinuxLinkReader, WirelessLevelIsTakenFromTheInterfacesOwnLine) {
    const std::string table = WIRELESS_HEADER + wireless_line("wlan0", "-70.") +
                              wireless_line("wlan1", "-45.") + " wlan2: 0000 0 0 0\n";
    EXPECT_EQ(wireless_signal_dbm(table, "wlan1"), -45);
    EXPECT_EQ(wireless_signal_dbm(table, "wlan0"), -70);
    EXPECT_EQ(wireless_signal_dbm(table, "wlan"), std::nullopt);
    EXPECT_EQ(wireless_signal_dbm(table, "wlan2"), std::nullopt);
    EXPECT_EQ(wireless_signal_dbm(WIRELESS_HEADER + " wlan0: 0000", "wlan0"), std::nullopt);
}

TEST(DefaultRoutes, EachFamilysLowestMetricRouteThatIsUp) {
    const std::string ipv4 =
        "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n"
        "eth0\t00000000\t0100A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
        "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t100\t00000000\t0\t0\t0\n"
        "tun0\t00000000\t00000000\t0000\t0\t0\t0\t00000000\t0\t0\t0\n"  // down
        "eth0\t0000A8C0\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n";
    const std::string zero(32, '0');
    const std::string ipv6 = zero + " 00 " + zero + " 00 " + zero +
                             " ffffffff 00000001 00000000 00200200 lo\n" + zero + " 00 " + zero +
                             " 00 fe800000000000000000000000000001 00000400 00000001 " +
                             "00000000 00450003 wlan0\n" + zero + " 00 " + zero + " 00 " + zero +
                             " 00000064 00000001 00000000 00000001 wg0\n";
    struct Case {
        std::string what;
        Tree tree;
        std::vector<DefaultRoute> expected;
    };
    const Case cases[] = {
        {"both families",
         {{{"proc/net/route", ipv4}, {"proc/net/ipv6_route", ipv6}}},
         {{AddressFamily::ipv4, "wlan0"}, {AddressFamily::ipv6, "wg0"}}},
        {"IPv4 only", {{{"proc/net/route", ipv4}}}, {{AddressFamily::ipv4, "wlan0"}}},
        {"no tables", {}, {}},
    };
    for (const Case& c : cases) {
        const testing::TemporaryDirectory root;
        build(root.path(), c.tree);
        EXPECT_EQ(read_default_routes(root.path()), c.expected) << c.what;
    }
}

std::vector<unsigned char> message_fixture(const std::string& name) {
    std::ifstream file(std::string(LINK_FIXTURES) + "/" + name);
    std::vector<unsigned char> bytes;
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with('#')) {
            continue;
        }
        std::istringstream hex(line);
        unsigned value = 0;
        while (hex >> std::hex >> value) {
            bytes.push_back(static_cast<unsigned char>(value));
        }
    }
    EXPECT_FALSE(bytes.empty()) << name;
    return bytes;
}

TEST(Nl80211Replies, ReadTheFamilyTheNetworkNameTheSignalAndTheRate) {
    EXPECT_EQ(nl80211_family_id(message_fixture("nl80211_family_reply.hex")), 0x1c);
    RadioFigures figures;
    read_interface_reply(message_fixture("nl80211_interface_reply.hex"), figures);
    read_station_reply(message_fixture("nl80211_station_dump.hex"), figures);
    // The first station of the dump is the access point; the 32-bit rate wins.
    EXPECT_EQ(figures, (RadioFigures{"Site-Net", -61, 866.7}));
}

TEST(Nl80211Replies, TruncatedRepliesGiveOnlyWhatArrivedWhole) {
    const std::vector<unsigned char> dump = message_fixture("nl80211_station_dump.hex");
    for (std::size_t size = 0; size < dump.size(); ++size) {
        RadioFigures figures;
        read_station_reply(std::span(dump.data(), size), figures);
        // The first message is 72 bytes: until it is whole, nothing of it is read.
        if (size < 72) {
            EXPECT_EQ(figures, RadioFigures{}) << size;
        } else {
            EXPECT_EQ(figures, (RadioFigures{std::nullopt, -61, 866.7})) << size;
        }
    }
    const std::vector<unsigned char> family = message_fixture("nl80211_family_reply.hex");
    EXPECT_EQ(nl80211_family_id(std::span(family.data(), family.size() - 1)), std::nullopt);
}

TEST(Nl80211Query, InterfaceThatIsNoRadioGivesNothingAndReturns) {
    // Whether or not this kernel has nl80211, loopback is no radio.
    EXPECT_EQ(query_radio(::if_nametoindex("lo")), RadioFigures{});
    EXPECT_EQ(query_radio(0), RadioFigures{});
}

}  // namespace

}  // namespace site_assessment
