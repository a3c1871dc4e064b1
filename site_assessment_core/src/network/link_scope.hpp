#pragma once

struct sockaddr;

namespace site_assessment {

// Whether an IPv4 or IPv6 address reaches beyond this computer's own link:
// loopback, link-local and unspecified addresses do not.
bool reaches_beyond_link(const sockaddr* address);

}  // namespace site_assessment
