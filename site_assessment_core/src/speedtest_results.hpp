#pragma once

#include <string>

#include "site_assessment_core/records.hpp"
#include "speedtest_client.hpp"

namespace site_assessment {

// "sponsor - name" trimmed of spaces and hyphens at both ends, then ", country".
std::string server_label(const ServerRecord& best);

// Runs the client's operations in order and turns its figures into display texts.
SpeedResults measure_with(SpeedtestClient& client);

}  // namespace site_assessment
