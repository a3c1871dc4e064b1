#pragma once

#include <string>
#include <string_view>

#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {

inline constexpr std::size_t TERMINAL_WIDTH = 80;

// The report as the window shows it, in plain lines no wider than
// TERMINAL_WIDTH (longer texts wrap at spaces).
std::string report_text(const RunView& view);

}  // namespace site_assessment::report
