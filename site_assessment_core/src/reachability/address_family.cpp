/*
 * Names address families, tells the family of an address text by its characters, and searches this
 * computer's network interfaces for an address of a wanted family. The interface list is read only
 * for a definite family, and the first fitting entry ends the search.
 */
#include "site_assessment_core/address_family.hpp"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>
#include <string>

namespace site_assessment {

namespace {

// getifaddrs may list an interface without an address, so the null test has to come before
// sa_family is read. The cast to sockaddr_in6 below is valid only because the family has been
// matched by then.
bool usable(const ifaddrs& entry, int family) {
    if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != family ||
        (entry.ifa_flags & IFF_UP) == 0 || (entry.ifa_flags & IFF_LOOPBACK) != 0) {
        return false;
    }
    if (family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr;
        return !IN6_IS_ADDR_LINKLOCAL(&address) && !IN6_IS_ADDR_LOOPBACK(&address);
    }
    return true;
}

}  // namespace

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

// The text is not validated: whatever lacks a colon, even a host name, comes out as ipv4.
AddressFamily family_of_address(std::string_view address) {
    return address.find(':') == std::string_view::npos ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

bool computer_has_family(AddressFamily family) {
    if (family == AddressFamily::any) {
        return true;
    }
    ifaddrs* found = nullptr;
    if (::getifaddrs(&found) != 0) {
        // A list that cannot be read counts as having no address of the family.
        return false;
    }
    // Frees the list on both returns below; entry only walks it and owns nothing.
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(found, ::freeifaddrs);
    const int wanted = family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
    for (const ifaddrs* entry = found; entry != nullptr; entry = entry->ifa_next) {
        if (usable(*entry, wanted)) {
            return true;
        }
    }
    return false;
}

AddressFamilyUnavailable::AddressFamilyUnavailable(AddressFamily family)
    : std::runtime_error("this computer has no " + std::string(family_name(family)) +
                         " address (loopback and link-local aside), so nothing can be "
                         "tested over " +
                         std::string(family_name(family))) {}

}  // namespace site_assessment
