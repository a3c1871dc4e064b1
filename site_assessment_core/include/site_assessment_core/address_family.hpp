#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace site_assessment {

// Which addresses a run uses: the resolver's order (any), or one family only.
enum class AddressFamily { any, ipv4, ipv6 };

// "IPv4" or "IPv6"; "any" for AddressFamily::any.
std::string_view family_name(AddressFamily family);

// The names of the families, in their order.
std::vector<std::string> family_names(const std::vector<AddressFamily>& families);

// The family of a numeric address: IPv6 when the text contains ':'.
AddressFamily family_of_address(std::string_view address);

// Whether this computer has an address of the family on an interface that is
// up, loopback and (IPv6) link-local addresses aside. Always true for any.
bool computer_has_family(AddressFamily family);

// A run limited to a family that this computer has no address of.
class AddressFamilyUnavailable : public std::runtime_error {
  public:
    explicit AddressFamilyUnavailable(AddressFamily family);
};

}  // namespace site_assessment
