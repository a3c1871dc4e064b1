#pragma once

#include <string>
#include <string_view>

namespace site_assessment::report {

// ASCII letters changed in case, whatever the locale; other bytes stay.
std::string upper_case(std::string_view text);
std::string lower_case(std::string_view text);

}  // namespace site_assessment::report
