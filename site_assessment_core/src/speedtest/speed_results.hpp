#pragma once

#include <map>
#include <string>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// A server's directory record ("name", "sponsor", "country", ...).
using ServerRecord = std::map<std::string, std::string>;

// "sponsor - name" trimmed of spaces and hyphens at both ends, then ", country".
std::string server_label(const ServerRecord& best);

// The display texts of one measurement; throughputs in bits per second.
SpeedResults speed_results(double ping_ms, double download_bps, double upload_bps, const ServerRecord& best);

}  // namespace site_assessment
