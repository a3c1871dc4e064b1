#pragma once

#include <string>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// The text ends with a full stop unless it ends a sentence already.
std::string sentence(std::string text);

// What ended a failed test, in the system's words: its message after "... failed: ".
std::string failure_description(const TestResult& result);

}  // namespace site_assessment
