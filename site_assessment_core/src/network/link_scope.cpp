/*
 * Tests how far an address reaches by comparing the leading bits of IPv4 and applying the system's
 * IN6 macros to IPv6.
 */
#include "network/link_scope.hpp"

#ifdef _WIN32
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#endif

namespace site_assessment {

bool reaches_beyond_link(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        const auto host = ntohl(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
        return (host >> 24) != 127 && (host >> 16) != 0xa9fe;  // 127/8, 169.254/16
    }
    // Whatever is not AF_INET is read as a sockaddr_in6, so callers must pass one of these two
    // families.
    const in6_addr& ip6 = reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr;
    return !IN6_IS_ADDR_LOOPBACK(&ip6) && !IN6_IS_ADDR_LINKLOCAL(&ip6) &&
           !IN6_IS_ADDR_UNSPECIFIED(&ip6);
}

}  // namespace site_assessment
