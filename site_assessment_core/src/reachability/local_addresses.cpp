/*
 * Tells whether this computer can use an address family at all, by searching the interface list
 * for one suitable address of that family.
 */
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <memory>

#include "site_assessment_core/address_family.hpp"

namespace site_assessment {

namespace {

bool usable(const ifaddrs& entry, int family) {
    // An interface can be listed without an address, so the null test has to come before the
    // family is read.
    if (entry.ifa_addr == nullptr || entry.ifa_addr->sa_family != family ||
        (entry.ifa_flags & IFF_UP) == 0 || (entry.ifa_flags & IFF_LOOPBACK) != 0) {
        return false;
    }
    if (family == AF_INET6) {
        const auto& address = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr)->sin6_addr;
        // IPv6 interfaces commonly give themselves a link-local address, which says nothing about
        // a way off the link.
        return !IN6_IS_ADDR_LINKLOCAL(&address) && !IN6_IS_ADDR_LOOPBACK(&address);
    }
    return true;
}

}  // namespace

bool computer_has_family(AddressFamily family) {
    if (family == AddressFamily::any) {
        return true;
    }
    ifaddrs* found = nullptr;
    if (::getifaddrs(&found) != 0) {
        // An interface list that cannot be read counts as not having the family.
        return false;
    }
    const std::unique_ptr<ifaddrs, decltype(&::freeifaddrs)> owner(found, ::freeifaddrs);
    const int wanted = family == AddressFamily::ipv4 ? AF_INET : AF_INET6;
    for (const ifaddrs* entry = found; entry != nullptr; entry = entry->ifa_next) {
        if (usable(*entry, wanted)) {
            return true;
        }
    }
    return false;
}

}  // namespace site_assessment
