#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <string_view>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// Answers "204 No Content" over plain HTTP wherever nothing stands in the way.
// Cloudflare's: the speed test already talks to Cloudflare, so the check tells
// no one new about the run, and operating systems use it to find login pages.
inline constexpr std::string_view CONNECTIVITY_CHECK_URL = "http://cp.cloudflare.com/generate_204";

// The name lookup, the connection and the answer together.
inline constexpr std::chrono::milliseconds CONNECTIVITY_CHECK_TIMEOUT{3000};

// One GET to an http:// URL (host, optional port, path) that follows no
// redirect; every failure comes back as the outcome "failed" with its reason.
// Asked to stop, it throws AssessmentStopped.
ConnectivityCheck run_connectivity_check(const std::string& url, AddressFamily family,
                                         const std::stop_token& stop);

}  // namespace site_assessment
