/*
 * Asks the system for the computer's name and for a moment's local time, with a fallback value
 * when either call fails.
 */
#include "local_host.hpp"

#include <limits.h>
#include <unistd.h>

namespace site_assessment::report {

std::string computer_name() {
    char name[HOST_NAME_MAX + 1] = {};
    // One byte less is offered, so a cut name still ends in zero.
    if (::gethostname(name, sizeof name - 1) != 0) {
        return "unknown";
    }
    return name;
}

std::optional<LocalTime> local_time(std::time_t seconds) {
    std::tm local{};
    if (::localtime_r(&seconds, &local) == nullptr) {
        return std::nullopt;
    }
    return LocalTime{local, local.tm_gmtoff};
}

}  // namespace site_assessment::report
