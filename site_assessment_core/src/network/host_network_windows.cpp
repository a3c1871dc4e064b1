#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <array>
#include <vector>

#include "platform/sockets.hpp"
#include "site_assessment_core/host_network.hpp"

namespace site_assessment {

namespace {

void add_once(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

std::string family_of(const sockaddr* address) {
    return address->sa_family == AF_INET ? "IPv4" : "IPv6";
}

// Loopback and link-local addresses reach no further than this computer's own link.
bool reaches_beyond_link(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (host >> 24) != 127 && (host >> 16) != 0xa9fe;  // 127/8, 169.254/16
    }
    const in6_addr& ip6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return !IN6_IS_ADDR_LOOPBACK(&ip6) && !IN6_IS_ADDR_LINKLOCAL(&ip6) &&
           !IN6_IS_ADDR_UNSPECIFIED(&ip6);
}

std::string numeric_text(const SOCKET_ADDRESS& address) {
    std::array<char, NI_MAXHOST> text{};
    if (getnameinfo(address.lpSockaddr, address.iSockaddrLength, text.data(),
                    static_cast<DWORD>(text.size()), nullptr, 0, NI_NUMERICHOST) != 0) {
        return {};
    }
    return text.data();
}

// Every adapter that is up, with its addresses, gateways and name servers.
std::vector<unsigned char> adapters() {
    constexpr ULONG FLAGS =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_INCLUDE_GATEWAYS;
    // The list can grow between two calls; a few tries settle it.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status =
            GetAdaptersAddresses(AF_UNSPEC, FLAGS, nullptr,
                                 reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) {
        buffer.clear();
    }
    return buffer;
}

}  // namespace

// A gateway on an adapter is Windows' default route through it.
HostNetwork read_host_network() {
    HostNetwork network;
    start_sockets();  // getnameinfo needs Winsock
    const std::vector<unsigned char> buffer = adapters();
    if (buffer.empty()) {
        return network;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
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
