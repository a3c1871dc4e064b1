#pragma once

#include <string>

namespace site_assessment {

// 10/8, 172.16/12, 192.168/16, the shared 100.64/10 and IPv6's fc00::/7:
// where no public gateway stands. False for text that is no numeric address.
bool is_private_address(const std::string& text);

}  // namespace site_assessment
