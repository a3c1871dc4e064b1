#pragma once

#include <optional>

#include "site_assessment_report/findings.hpp"

namespace site_assessment {

// A VPN on this computer carried the run, or part of it: what went through
// it, so that those results describe the VPN's path and not the site's.
std::optional<Finding> vpn_finding(const AssessmentReport& report);

// The run went over Wi-Fi: what was read of the radio, and whether the
// radio is likely what the speed test measured.
std::optional<Finding> wifi_finding(const AssessmentReport& report);

}  // namespace site_assessment
