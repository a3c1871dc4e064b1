/*
 * Gives address families their display names, singly or as a list, and tells the family of an
 * address text. The error for a missing family builds its message from the same names.
 */
#include "site_assessment_core/address_family.hpp"

#include <string>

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

// Keeps order and duplicates, one name for each entry; an empty list gives an empty list.
std::vector<std::string> family_names(const std::vector<AddressFamily>& families) {
    std::vector<std::string> names;
    for (const AddressFamily family : families) {
        names.emplace_back(family_name(family));
    }
    return names;
}

// Looks for a colon only, so the caller must pass a numeric address.
AddressFamily family_of_address(std::string_view address) {
    return address.find(':') == std::string_view::npos ? AddressFamily::ipv4 : AddressFamily::ipv6;
}

AddressFamilyUnavailable::AddressFamilyUnavailable(AddressFamily family)
    : std::runtime_error("this computer has no " + std::string(family_name(family)) +
                         " address (loopback and link-local aside), so nothing can be "
                         "tested over " +
                         std::string(family_name(family))) {}

}  // namespace site_assessment
