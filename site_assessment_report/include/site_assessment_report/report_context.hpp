#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "site_assessment_report/front_end.hpp"

namespace site_assessment::report {

// "0.1.0": the version of this build of the program.
std::string_view program_version();

// The options a run was started with, in the command line's words.
struct RunOptions {
    std::string network;                // --network: "auto", "speedtest.net", "cloudflare"
    std::optional<std::string> ip;      // --ip: "4" or "6"; none: every family
    std::string speedtest;              // --speedtest: "on" or "off"
    std::string proxy;                  // --proxy: "env" or "none"
    std::optional<std::string> server;  // --server: a speedtest.net server id
};

// Where and when a run took place: what a saved report or a metrics file
// says besides the results themselves.
struct ReportContext {
    std::string region;   // the region key, e.g. "EAST"
    std::string gateway;  // its tunnel gateway host name
    std::chrono::system_clock::time_point finished_at;
    std::string local_time;  // finished_at as "2026-04-21 14:03:12 +02:00"
    std::string computer_name;
    std::string program_version;
    FrontEnd front_end;  // the front end that ran it
    // What the command line asked for; none from the window, whose outputs
    // then name no options.
    std::optional<RunOptions> options = std::nullopt;
};

// The context of a run that ended at finished_at, on this computer, run from front_end.
ReportContext report_context(std::string_view region,
                             std::chrono::system_clock::time_point finished_at, FrontEnd front_end);

// The time in the computer's own zone with its offset from UTC:
// "2026-04-21 14:03:12 +02:00".
std::string local_time_text(std::chrono::system_clock::time_point time);

// The same instant in ISO 8601, to the second: "2026-04-21T14:03:12+02:00".
std::string iso8601_time_text(std::chrono::system_clock::time_point time);

}  // namespace site_assessment::report
