/*
 * Gathers the facts printed around a report's results: region, gateway, finishing time, computer
 * name, version and front end. The readable and the ISO 8601 times share one formatter and differ
 * in the separator passed to it.
 */
#include "site_assessment_report/report_context.hpp"

#include <ctime>
#include <string>

#include "local_host.hpp"
#include "site_assessment_core/assessment.hpp"

namespace site_assessment::report {

namespace {

// The time in the computer's own zone, date and time joined by separator,
// then the offset from UTC as "+02:00".
std::string zoned_time_text(std::chrono::system_clock::time_point time, char separator) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
    const auto local = local_time(seconds);
    if (!local) {
        return "unknown";
    }
    // The separator goes into the strftime pattern itself, so it must not be a percent sign. The
    // result is 19 characters for a four-digit year, well within the buffer.
    const std::string format = std::string("%Y-%m-%d") + separator + "%H:%M:%S";
    char date_time[32];
    std::strftime(date_time, sizeof date_time, format.c_str(), &local->fields);
    const long offset_minutes = local->utc_offset_seconds / 60;
    // The sign is split off first, because dividing a negative offset would put a minus in both
    // parts, or lose it in the hours for offsets under an hour. For -12600 seconds the offset is
    // -210 minutes, the magnitude 210, and the text "-03:30".
    const long magnitude = offset_minutes < 0 ? -offset_minutes : offset_minutes;
    const auto two_digits = [](long value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
    };
    return std::string(date_time) + (separator == ' ' ? " " : "") +
           (offset_minutes < 0 ? "-" : "+") + two_digits(magnitude / 60) + ":" +
           two_digits(magnitude % 60);
}

}  // namespace

std::string_view program_version() { return SITE_ASSESSMENT_VERSION; }

std::string local_time_text(std::chrono::system_clock::time_point time) {
    return zoned_time_text(time, ' ');
}

std::string iso8601_time_text(std::chrono::system_clock::time_point time) {
    return zoned_time_text(time, 'T');
}

ReportContext report_context(std::string_view region,
                             std::chrono::system_clock::time_point finished_at,
                             FrontEnd front_end) {
    // The values are given by position, so their order must follow that of ReportContext.
    return ReportContext{std::string(region),
                         std::string(gateway_for_region(region)),
                         finished_at,
                         local_time_text(finished_at),
                         computer_name(),
                         std::string(program_version()),
                         front_end};
}

}  // namespace site_assessment::report
