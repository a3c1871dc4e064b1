#pragma once

#include <optional>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// The proxy the HTTPS library takes from the environment for an https URL
// (https_proxy, HTTPS_PROXY, all_proxy, ALL_PROXY, unless no_proxy is "*"),
// its user name and password left out; nothing when it goes direct.
std::optional<EnvironmentProxy> environment_https_proxy();

}  // namespace site_assessment
