#pragma once

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What this computer shows of its own network: its addresses, default routes
// and name servers, read from the system without sending anything.
HostNetwork read_host_network();

// The computer has an address and a default route in one family at least.
bool is_connected(const HostNetwork& network);

}  // namespace site_assessment
