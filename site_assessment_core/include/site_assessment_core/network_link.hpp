#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// The interfaces this computer sends by: each family's default route, then the
// interface toward each of the given addresses (the gateway addresses the
// tunnel probes tried), with what the system shows of each. Reads only: it
// sends nothing.
std::vector<RunLink> read_run_links(const std::vector<std::string>& gateway_addresses);

// "unknown", "wired", "wifi", "vpn", "mobile", "loopback".
std::string_view link_kind_key(LinkKind kind);

}  // namespace site_assessment
