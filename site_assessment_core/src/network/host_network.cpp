#include "site_assessment_core/host_network.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>

#include "network/link_scope.hpp"

namespace site_assessment {

namespace {

template <typename Item>
void add_once(std::vector<Item>& list, const Item& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

std::vector<AddressFamily> address_families() {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) {
        return {};
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(list, ::freeifaddrs);
    std::vector<AddressFamily> families;
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
        const sockaddr* address = entry->ifa_addr;
        if (address == nullptr || (entry->ifa_flags & IFF_UP) == 0 ||
            (address->sa_family != AF_INET && address->sa_family != AF_INET6)) {
            continue;
        }
        if (reaches_beyond_link(address)) {
            add_once(families,
                     address->sa_family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6);
        }
    }
    return families;
}

// /proc/net/route: "Iface Destination Gateway Flags ... Mask ...", hexadecimal.
bool has_ipv4_default_route() {
    std::ifstream table("/proc/net/route");
    std::string line;
    std::getline(table, line);  // the header
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string iface, destination, gateway, flags, refcnt, use, metric, mask;
        fields >> iface >> destination >> gateway >> flags >> refcnt >> use >> metric >> mask;
        if (destination == "00000000" && mask == "00000000" &&
            (std::strtoul(flags.c_str(), nullptr, 16) & RTF_UP) != 0) {
            return true;
        }
    }
    return false;
}

// /proc/net/ipv6_route: "destination prefix source prefix next-hop metric
// refcnt use flags iface"; the kernel's own unreachable default on lo does not count.
bool has_ipv6_default_route() {
    std::ifstream table("/proc/net/ipv6_route");
    std::string destination, prefix, source, source_prefix, next_hop, metric, refcnt, use, flags,
        iface;
    while (table >> destination >> prefix >> source >> source_prefix >> next_hop >> metric >>
           refcnt >> use >> flags >> iface) {
        const unsigned long bits = std::strtoul(flags.c_str(), nullptr, 16);
        if (destination == std::string(32, '0') && prefix == "00" && (bits & RTF_UP) != 0 &&
            (bits & RTF_REJECT) == 0 && iface != "lo") {
            return true;
        }
    }
    return false;
}

std::vector<std::string> name_servers() {
    std::ifstream conf("/etc/resolv.conf");
    std::vector<std::string> servers;
    std::string line;
    while (std::getline(conf, line)) {
        std::istringstream fields(line);
        std::string keyword, server;
        if (fields >> keyword >> server && keyword == "nameserver") {
            add_once(servers, server);
        }
    }
    return servers;
}

}  // namespace

HostNetwork read_host_network() {
    HostNetwork network;
    network.address_families = address_families();
    if (has_ipv4_default_route()) {
        network.route_families.push_back(AddressFamily::ipv4);
    }
    if (has_ipv6_default_route()) {
        network.route_families.push_back(AddressFamily::ipv6);
    }
    network.dns_servers = name_servers();
    return network;
}

}  // namespace site_assessment
