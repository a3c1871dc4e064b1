/*
 * Tells whether text is an address from a private or shared range by comparing leading bits.
 */
#include "site_assessment_core/private_address.hpp"

#include <cstdint>

#include "platform/sockets.hpp"

namespace site_assessment {

bool is_private_address(const std::string& text) {
    in_addr ip4{};
    if (::inet_pton(AF_INET, text.c_str(), &ip4) == 1) {
        const std::uint32_t host = ntohl(ip4.s_addr);
        // 10/8, 172.16/12, 192.168/16 and 100.64/10.
        return (host >> 24) == (0x0a000000U >> 24) || (host >> 20) == (0xac100000U >> 20) ||
               (host >> 16) == (0xc0a80000U >> 16) || (host >> 22) == (0x64400000U >> 22);
    }
    in6_addr ip6{};
    // fc00::/7: masking the lowest bit matches fc and fd.
    return ::inet_pton(AF_INET6, text.c_str(), &ip6) == 1 && (ip6.s6_addr[0] & 0xfe) == 0xfc;
}

}  // namespace site_assessment
