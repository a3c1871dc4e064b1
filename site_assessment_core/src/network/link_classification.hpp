#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What an interface is: its kind and, for a tunnel, the device's kind.
struct LinkClass {
    LinkKind kind = LinkKind::unknown;
    std::string tunnel{};

    friend bool operator==(const LinkClass&, const LinkClass&) = default;
};

// What Linux shows of an interface under /sys/class/net/IF.
struct LinuxInterfaceFacts {
    std::optional<int> type{};                 // "type": the ARPHRD_* number
    std::optional<unsigned long> tun_flags{};  // "tun_flags" of a tun or tap device
    bool wireless = false;                     // "wireless" or "phy80211" is there
    std::string devtype{};                     // DEVTYPE= of "uevent"
    std::string driver{};                      // the name of "device/driver"
};

LinkClass classify_linux_interface(const LinuxInterfaceFacts& facts);

// An adapter as GetAdaptersAddresses shows it: IfType (IF_TYPE_*) and its
// description, which alone tells a VPN's virtual Ethernet from a cable.
LinkClass classify_windows_adapter(unsigned long if_type, std::string_view description);

// The Native Wi-Fi API's figures of a connection: the SSID's bytes, the
// signal quality (0 to 100) and the transmit rate in kbit/s. Figures outside
// their range are left out.
void add_windows_wifi_figures(NetworkLink& link, std::string_view ssid, unsigned long quality,
                              unsigned long tx_rate_kbps);

}  // namespace site_assessment
