#pragma once

#include <optional>

#include "site_assessment_core/records.hpp"
#include "site_assessment_report/findings.hpp"

namespace site_assessment {

// The camera estimate rounds to the nearest camera, so it can promise one
// more than the upload carries. Then a warning says how many fit; nothing
// when both counts fit the measured upload.
std::optional<Finding> camera_rounding_finding(const SpeedResults& speed);

}  // namespace site_assessment
