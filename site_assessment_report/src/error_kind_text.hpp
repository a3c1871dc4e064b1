#pragma once

#include <string>
#include <string_view>

namespace site_assessment::report {

// What a failed test's error kind (its `details` word: "resolver", "timeout",
// ...) means, in words for a reader of the report: "the name did not resolve".
// A word it does not know is given back as it is.
std::string error_kind_text(std::string_view word);

}  // namespace site_assessment::report
