/*
 * Tells whether this Windows computer can use an address family at all, by searching the unicast
 * addresses of its adapters for one that is suitable.
 */
#include "platform/up_adapters_windows.hpp"
// After winsock2.h, which the line above brings in first.
#include <ws2tcpip.h>

#include "site_assessment_core/address_family.hpp"

namespace site_assessment {

namespace {

bool usable(const SOCKET_ADDRESS& address) {
    // The adapters were already asked for one family, so an IPv4 address passes at once; an IPv6
    // one must also be more than link-local or loopback.
    if (address.lpSockaddr->sa_family != AF_INET6) {
        return true;
    }
    const auto& ip = reinterpret_cast<const sockaddr_in6*>(address.lpSockaddr)->sin6_addr;
    return !IN6_IS_ADDR_LINKLOCAL(&ip) && !IN6_IS_ADDR_LOOPBACK(&ip);
}

}  // namespace

bool computer_has_family(AddressFamily family) {
    if (family == AddressFamily::any) {
        return true;
    }
    // Only unicast addresses are walked below, so the other kinds are left out of the query.
    const UpAdapters adapters(
        family == AddressFamily::ipv4 ? AF_INET : AF_INET6,
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER);
    for (const IP_ADAPTER_ADDRESSES* adapter : adapters.list()) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast != nullptr;
             unicast = unicast->Next) {
            if (usable(unicast->Address)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace site_assessment
