#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// One family's default route in the kernel's main table.
struct DefaultRoute {
    AddressFamily family;  // ipv4 or ipv6
    std::string interface_name;

    friend bool operator==(const DefaultRoute&, const DefaultRoute&) = default;
};

// The default route of each family that has one (IPv4 first), the lowest
// metric where there are several, from ROOT/proc/net/route and
// ROOT/proc/net/ipv6_route. The kernel's own unreachable IPv6 default on lo
// does not count.
std::vector<DefaultRoute> read_default_routes(const std::filesystem::path& root);

// What ROOT/sys/class/net/NAME and ROOT/proc/net/wireless show of one
// interface. What cannot be read is left out.
NetworkLink read_linux_link(const std::filesystem::path& root, const std::string& interface_name);

// The signal level in dBm of one interface's line of /proc/net/wireless;
// absent where the driver gives no level in dBm.
std::optional<int> wireless_signal_dbm(std::string_view proc_net_wireless,
                                       std::string_view interface_name);

}  // namespace site_assessment
