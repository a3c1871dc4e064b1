#pragma once

#include <ctime>
#include <optional>
#include <string>

namespace site_assessment::report {

// This computer's name, "unknown" when the system does not say.
std::string computer_name();

// A moment in the computer's own time zone.
struct LocalTime {
    std::tm fields;
    long utc_offset_seconds;  // east of UTC is positive
};

std::optional<LocalTime> local_time(std::time_t seconds);

}  // namespace site_assessment::report
