#pragma once

#include <cstddef>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace site_assessment::cli {

// Explorer starts a program with no arguments on a console of its own; one
// started from a terminal or a script shares the console with its parent.
bool is_double_click_start(std::size_t argument_count, std::size_t console_process_count);

// The region an answer to the question names: Enter alone is EAST; "east",
// "west", "e" or "w" in any case, blanks around them aside. Nothing for
// anything else.
std::optional<std::string> region_of_answer(std::string_view answer);

// Where a double-click run keeps its HTML report:
// DOCUMENTS/Site Assessment/site-assessment-REGION-YYYYMMDD-HHMMSS.html.
std::filesystem::path double_click_report_path(const std::filesystem::path& documents,
                                               std::string_view region, const std::tm& local_time);

}  // namespace site_assessment::cli
