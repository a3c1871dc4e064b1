/*
 * Turns a host name into numeric address texts through the system resolver, in the order it gives
 * and without duplicates. A failed lookup or conversion leaves as ResolverError with a readable
 * description.
 */
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include "site_assessment_core/reachability.hpp"

namespace site_assessment {

namespace {

std::string resolver_description(int status, int saved_errno) {
    // EAI_SYSTEM only points to errno, so the text must come from there; other codes have a text
    // of their own.
    if (status == EAI_SYSTEM) {
        return std::system_category().message(saved_errno);
    }
    return ::gai_strerror(status);
}

}  // namespace

std::vector<std::string> resolve_addresses(const std::string& hostname) {
    return resolve_addresses(hostname, AddressFamily::any);
}

std::vector<std::string> resolve_addresses(const std::string& hostname, AddressFamily family) {
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::ipv4   ? AF_INET
                      : family == AddressFamily::ipv6 ? AF_INET6
                                                      : AF_UNSPEC;
    // Without a protocol, getaddrinfo may list an address once per socket type; naming TCP avoids
    // those repeats.
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(hostname.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        throw ResolverError(resolver_description(status, errno));
    }
    // Frees the list on the throw below as well as on return.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);

    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        const int name_status = ::getnameinfo(entry->ai_addr, entry->ai_addrlen, text, sizeof text,
                                              nullptr, 0, NI_NUMERICHOST);
        if (name_status != 0) {
            throw ResolverError(resolver_description(name_status, errno));
        }
        // The first occurrence keeps its place, which preserves the resolver's order of
        // preference.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    return addresses;
}

}  // namespace site_assessment
