#pragma once

#include <string_view>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What stood in the way of the whole run, found before its findings are
// written: the computer is not connected; no name lookup of the run worked
// though it has a route; the network shows a login page.
enum class NetworkCause { none, offline, resolver, login_page };

NetworkCause network_cause(const AssessmentReport& report);

// "offline", "resolver", "login-page"; empty for none.
std::string_view cause_key(NetworkCause cause);

}  // namespace site_assessment
