#pragma once

#include <vector>

#include "findings/port_groups.hpp"
#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {

// One finding per group of the suite's ports that fared alike; where the
// run's cause explains a group, its finding points to the cause's.
void add_probe_findings(std::vector<Finding>& out, Check check,
                        const std::vector<TestResult>& results, NetworkCause cause);

}  // namespace site_assessment
