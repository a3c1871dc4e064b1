#pragma once

#include <vector>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {

// The DNS test's finding when it failed, unless the run's cause is the resolver.
void add_dns_finding(std::vector<Finding>& out, const AssessmentReport& report, NetworkCause cause);

}  // namespace site_assessment
