#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// When the gateway's name resolves to both IPv4 and IPv6: for every UDP and
// TCP result, probes the first address of each family its test did not try,
// with the same probe and time-outs, and adds those entries to its families.
// All these probes go out at once. Results whose test tried no address, and
// gateways with one family, are left as they are; so is everything when the
// name does not resolve now. Asked to stop, it throws AssessmentStopped
// within a tenth of a second.
void add_untried_families(const std::string& hostname, std::vector<TestResult>& udp_results,
                          std::vector<TestResult>& tcp_results, std::stop_token stop);

}  // namespace site_assessment
