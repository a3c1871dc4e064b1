#include "site_assessment_core/host_network.hpp"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include "network/link_scope.hpp"
#include "network/linux_link_reader.hpp"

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
    for (const DefaultRoute& route : read_default_routes("/")) {
        network.route_families.push_back(route.family);
    }
    network.dns_servers = name_servers();
    return network;
}

}  // namespace site_assessment
