#pragma once

#include <string>

namespace site_assessment::report {

// Twelve letters and digits from the system's random source: no one who
// shares the directory can guess the next name and take it first. Throws
// std::system_error when the source fails.
std::string random_name_part();

}  // namespace site_assessment::report
