#include "site_assessment_core/address_family.hpp"

#include <cstdint>
#include <string>

#include "platform/sockets.hpp"

namespace site_assessment {

std::string_view family_name(AddressFamily family) {
    switch (family) {
        case AddressFamily::ipv4:
            return "IPv4";
        case AddressFamily::ipv6:
            return "IPv6";
        case AddressFamily::any:
            break;
    }
    return "any";
}

std::vector<std::string> family_names(const std::vector<AddressFamily>& families) {
    std::vector<std::string> names;
    for (const AddressFamily family : families) {
        names.emplace_back(family_name(family));
    }
    return names;
}

AddressFamily family_of_address(std::string_view address) {
    return address.find(':') == std::string_view::npos ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

bool is_private_address(const std::string& text) {
    in_addr ip4{};
    if (::inet_pton(AF_INET, text.c_str(), &ip4) == 1) {
        const std::uint32_t host = ntohl(ip4.s_addr);
        return (host >> 24) == (0x0a000000U >> 24) || (host >> 20) == (0xac100000U >> 20) ||
               (host >> 16) == (0xc0a80000U >> 16) || (host >> 22) == (0x64400000U >> 22);
    }
    in6_addr ip6{};
    return ::inet_pton(AF_INET6, text.c_str(), &ip6) == 1 && (ip6.s6_addr[0] & 0xfe) == 0xfc;
}

AddressFamilyUnavailable::AddressFamilyUnavailable(AddressFamily family)
    : std::runtime_error("this computer has no " + std::string(family_name(family)) +
                         " address (loopback and link-local aside), so nothing can be "
                         "tested over " +
                         std::string(family_name(family))) {}

}  // namespace site_assessment
