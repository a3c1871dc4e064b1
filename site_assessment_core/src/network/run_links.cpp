/*
 * Lists the links that a run's traffic leaves by: one for each default route, then one for each
 * gateway address that has a route. For a destination, it lets the kernel choose a source address
 * by connecting a datagram socket, then finds the interface holding that address in a snapshot of
 * the local addresses. The interface name leads on to read_linux_link and, for Wi-Fi, to
 * query_radio. Both lookups compare addresses as text, which works because numeric_text writes the
 * two sides alike.
 */
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <memory>
#include <optional>

#include "network/linux_link_reader.hpp"
#include "network/nl80211_radio.hpp"
#include "site_assessment_core/network_link.hpp"

namespace site_assessment {

namespace {

constexpr std::uint16_t PROBE_PORT = 1194;

// Addresses of no network (documentation ranges): the kernel's route toward
// them is the default route as policy routing applies it, which the main
// table alone does not show (a WireGuard full tunnel's rules, for one).
std::string beyond_every_network(AddressFamily family) {
    return family == AddressFamily::ipv4 ? "192.0.2.1" : "2001:db8::1";
}

AddressFamily family_of(int family) {
    return family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

// The address must be AF_INET or AF_INET6, as whatever is not the former is read as the latter.
// The result carries no scope id, so a link-local address does not name its interface.
std::string numeric_text(const sockaddr* address) {
    std::array<char, INET6_ADDRSTRLEN> text{};
    const void* bytes =
        address->sa_family == AF_INET
            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(address)->sin_addr)
            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr);
    return ::inet_ntop(address->sa_family, bytes, text.data(), text.size()) ? text.data() : "";
}

// This computer's addresses, each with its interface.
class LocalAddresses {
  public:
    LocalAddresses() {
        ifaddrs* found = nullptr;
        if (::getifaddrs(&found) != 0) {
            return;
        }
        // Frees the list when the constructor ends, even if push_back throws. Entries hold copies
        // of the strings, so nothing points into it afterwards.
        const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(found, ::freeifaddrs);
        for (const ifaddrs* entry = found; entry != nullptr; entry = entry->ifa_next) {
            // ifa_addr is null for an interface without an address, so it is tested before the
            // family is read.
            if (entry->ifa_addr != nullptr &&
                (entry->ifa_addr->sa_family == AF_INET || entry->ifa_addr->sa_family == AF_INET6)) {
                entries_.push_back({entry->ifa_name, family_of(entry->ifa_addr->sa_family),
                                    numeric_text(entry->ifa_addr)});
            }
        }
    }

    // Returns the first interface with this address, or an empty string, which callers take as not
    // found.
    std::string interface_of(const std::string& address) const {
        for (const Entry& entry : entries_) {
            if (entry.address == address) {
                return entry.interface_name;
            }
        }
        return {};
    }

    std::string first_address(const std::string& interface_name, AddressFamily family) const {
        for (const Entry& entry : entries_) {
            if (entry.interface_name == interface_name && entry.family == family) {
                return entry.address;
            }
        }
        return {};
    }

  private:
    struct Entry {
        std::string interface_name;
        AddressFamily family;
        std::string address;
    };
    std::vector<Entry> entries_;
};

NetworkLink link_of(const std::string& interface_name) {
    NetworkLink link = read_linux_link("/", interface_name);
    if (link.kind != LinkKind::wifi) {
        return link;
    }
    // The index is 0 if the interface has vanished since it was read; the link then keeps what
    // sysfs gave.
    if (const unsigned index = ::if_nametoindex(interface_name.c_str()); index != 0) {
        RadioFigures radio = query_radio(index);
        link.ssid = std::move(radio.ssid);
        // A level from /proc/net/wireless takes precedence, and the radio's figure fills the gap.
        link.signal_dbm = link.signal_dbm ? link.signal_dbm : radio.signal_dbm;
        link.link_mbps = radio.link_mbps;
    }
    return link;
}

// The address the kernel would send from toward DESTINATION: connecting a
// datagram socket picks the route and sends nothing.
std::optional<std::string> source_address_toward(const std::string& destination) {
    sockaddr_storage storage{};
    socklen_t size = 0;
    // Both pointers view the same zeroed storage. inet_pton decides which one applies, and the
    // family and size are set to match before the socket is opened.
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(&storage);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(&storage);
    if (::inet_pton(AF_INET, destination.c_str(), &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(PROBE_PORT);
        size = sizeof *ipv4;
    } else if (::inet_pton(AF_INET6, destination.c_str(), &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(PROBE_PORT);
        size = sizeof *ipv6;
    } else {
        return std::nullopt;
    }
    const int fd = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::nullopt;
    }
    std::optional<std::string> source;
    sockaddr_storage local{};
    socklen_t local_size = sizeof local;
    // getsockname gives the chosen source only after connect has succeeded. With no route to the
    // destination connect fails, source stays empty and the socket is still closed below.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&storage), size) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) == 0) {
        source = numeric_text(reinterpret_cast<const sockaddr*>(&local));
    }
    ::close(fd);
    return source;
}

}  // namespace

std::vector<RunLink> read_run_links(const std::vector<std::string>& gateway_addresses) {
    const LocalAddresses local;
    std::vector<RunLink> links;
    for (const DefaultRoute& route : read_default_routes("/")) {
        const std::optional<std::string> source =
            source_address_toward(beyond_every_network(route.family));
        const std::string chosen = source ? local.interface_of(*source) : std::string();
        const std::string interface_name = chosen.empty() ? route.interface_name : chosen;
        links.push_back({route.family, "",
                         source && !chosen.empty()
                             ? *source
                             : local.first_address(interface_name, route.family),
                         link_of(interface_name)});
    }
    for (const std::string& address : gateway_addresses) {
        const std::optional<std::string> source = source_address_toward(address);
        // A gateway with no route, or text that is no numeric address, gets no entry, so the
        // result can be shorter than the list passed in.
        if (!source) {
            continue;
        }
        const std::string interface_name = local.interface_of(*source);
        if (interface_name.empty()) {
            continue;
        }
        // The second field holds the gateway address; the default routes above leave it empty.
        links.push_back({family_of_address(address), address, *source, link_of(interface_name)});
    }
    return links;
}

}  // namespace site_assessment
