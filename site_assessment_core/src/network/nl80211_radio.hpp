#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace site_assessment {

// What the kernel's wireless interface (nl80211) tells of a connected radio.
struct RadioFigures {
    std::optional<std::string> ssid{};
    std::optional<int> signal_dbm{};
    std::optional<double> link_mbps{};  // the transmit rate

    friend bool operator==(const RadioFigures&, const RadioFigures&) = default;
};

// Readers of the kernel's replies, each the bytes of one or more netlink
// messages as received; what they do not find they leave alone.
std::optional<std::uint16_t> nl80211_family_id(std::span<const unsigned char> reply);
void read_interface_reply(std::span<const unsigned char> reply, RadioFigures& figures);
void read_station_reply(std::span<const unsigned char> reply, RadioFigures& figures);

// Asks the kernel over generic netlink, a local socket that sends nothing on
// any network. Empty where the kernel has no nl80211 or the interface is no
// connected radio; every wait is bounded.
RadioFigures query_radio(unsigned interface_index);

}  // namespace site_assessment
