#pragma once

#include <string>
#include <vector>

#include "site_assessment_core/speedtest.hpp"

namespace site_assessment::cli {

// The servers as --list-servers prints them: a header, then one aligned row
// per server (id, sponsor, name, country, distance in km), outside text made
// printable.
std::string server_list_text(const std::vector<SpeedtestServerEntry>& servers);

}  // namespace site_assessment::cli
