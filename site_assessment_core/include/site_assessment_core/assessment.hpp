#pragma once

#include <array>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/assessment_options.hpp"
#include "site_assessment_core/assessment_stopped.hpp"
#include "site_assessment_core/connectivity_check.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

// Region key to tunnel gateway, in the order the window lists them.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 2> SERVER_OPTIONS{{
    {"EAST", "tunnel-east.orvantis.cloud"},
    {"WEST", "tunnel-west.orvantis.cloud"},
}};

inline constexpr std::string_view DNS_NAME = "api-east.orvantis.cloud";

// The gateway for a region key; any key that is not listed gives EAST's.
std::string_view gateway_for_region(std::string_view server_key);

// UDP suite, TCP suite, DNS test, speed test, one after the other; with both
// address families and options.ip any, the families the tunnel tests did not
// reach are probed after the TCP suite. Before them it reads the computer's
// own network, and after the DNS test it makes the connectivity check once. Only errors of the
// suites or the DNS test escape (e.g. a failing random source), and AddressFamilyUnavailable,
// before anything is sent, when options.ip names a family this computer lacks.
AssessmentReport run_assessment(const std::string& server_key);
AssessmentReport run_assessment(const std::string& server_key, const AssessmentProgress& progress);
AssessmentReport run_assessment(const std::string& server_key, const AssessmentProgress& progress,
                                const AssessmentOptions& options);

}  // namespace site_assessment
