#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <vector>

#include "network/link_scope.hpp"
#include "platform/sockets.hpp"
#include "platform/up_adapters_windows.hpp"
#include "site_assessment_core/host_network.hpp"

namespace site_assessment {

namespace {

template <typename Item>
void add_once(std::vector<Item>& list, const Item& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

AddressFamily family_of(const sockaddr* address) {
    return address->sa_family == AF_INET ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

std::string numeric_text(const SOCKET_ADDRESS& address) {
    std::array<char, NI_MAXHOST> text{};
    if (getnameinfo(address.lpSockaddr, address.iSockaddrLength, text.data(),
                    static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return text.data();
}

}  // namespace

// A gateway on an adapter is Windows' default route through it.
HostNetwork read_host_network() {
    HostNetwork network;
    start_sockets();  // getnameinfo needs Winsock
    const UpAdapters adapters(
        AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS);
    for (const IP_ADAPTER_ADDRESSES* adapter : adapters.list()) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            if (reaches_beyond_link(unicast->Address.lpSockaddr)) {
                add_once(network.address_families, family_of(unicast->Address.lpSockaddr));
            }
        }
        for (auto* gateway = adapter->FirstGatewayAddress; gateway != nullptr;
             gateway = gateway->Next) {
            add_once(network.route_families, family_of(gateway->Address.lpSockaddr));
        }
        for (auto* server = adapter->FirstDnsServerAddress; server != nullptr;
             server = server->Next) {
            if (const std::string text = numeric_text(server->Address); !text.empty()) {
                add_once(network.dns_servers, text);
            }
        }
    }
    return network;
}

}  // namespace site_assessment
