#pragma once

#include <string>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {

// The one finding that names the cause, with the only next step for it.
Finding cause_finding(const AssessmentReport& report, NetworkCause cause);

// "the DNS finding above" or "the network finding above": where the findings
// that the cause explains send the reader.
std::string cause_reference(NetworkCause cause);

// The next step of a finding the cause explains.
std::string pointing_next_step(NetworkCause cause);

}  // namespace site_assessment
