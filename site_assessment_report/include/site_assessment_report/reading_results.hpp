#pragma once

#include <string_view>

namespace site_assessment::report {

// The page that explains every finding and figure to the installer, where the
// package installs it; the report names it.
inline constexpr std::string_view READING_RESULTS_PATH =
    "/usr/share/site-assessment/reading-results.md";

}  // namespace site_assessment::report
