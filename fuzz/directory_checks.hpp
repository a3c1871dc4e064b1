#pragma once

#include <vector>

#include "speedtest/measurement/speed_results.hpp"

namespace site_assessment::fuzzing {

// What must hold for any server list, however it was made: a host that we
// accept cannot change the URL built from it, and sorting by distance keeps
// its promises. Aborts (a finding for the fuzzer) when something does not hold.
void check_server_list(const std::vector<ServerRecord>& servers);

}  // namespace site_assessment::fuzzing
