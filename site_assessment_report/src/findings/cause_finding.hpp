#pragma once

#include <string>
#include <string_view>

#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/network_cause.hpp"

namespace site_assessment {

// The one finding that names the cause, with the only next step for it.
Finding cause_finding(const AssessmentReport& report, NetworkCause cause);

// "the DNS finding above" or "the network finding above": where the findings
// that the cause explains send the reader.
std::string cause_reference(NetworkCause cause);

// What the run could not assess, in a few plain words, shown above its
// verdicts: "Not assessed: this computer is not connected to a network".
// Empty for none.
std::string_view cause_headline(NetworkCause cause);

}  // namespace site_assessment
