#include <winsock2.h>
// After winsock2.h, which must come first.
#include <iphlpapi.h>
#include <ws2tcpip.h>

#include <vector>

#include "site_assessment_core/address_family.hpp"

namespace site_assessment {

namespace {

bool usable(const SOCKET_ADDRESS& address) {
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
    const ULONG wanted = family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
    constexpr ULONG FLAGS =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the two calls; a few tries settle it.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG status = ERROR_BUFFER_OVERFLOW;
    for (int attempt = 0; attempt < 3 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        status = GetAdaptersAddresses(
            wanted, FLAGS, nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()), &size);
    }
    if (status != NO_ERROR) {
        return false;
    }
    for (auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK) {
            continue;
        }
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
