#pragma once

#include <vector>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/front_end.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {

// The speed test's findings: skipped, failed (and why, where it shows), measured
// through a proxy, too slow for cameras, or an estimate that rounding lifted.
void add_speed_findings(std::vector<Finding>& out, const AssessmentReport& report,
                        NetworkCause cause, FrontEnd front_end);

}  // namespace site_assessment
