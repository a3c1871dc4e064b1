#pragma once

#include <functional>
#include <ostream>
#include <span>
#include <stop_token>
#include <string_view>
#include <vector>

#include "site_assessment_core/assessment_runner.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment::cli {

enum ExitStatus : int {
    EXIT_ALL_PASSED = 0,    // UDP, TCP and DNS passed
    EXIT_CHECK_FAILED = 1,  // one of them failed (the speed test does not count)
    EXIT_USAGE = 2,         // the command line was wrong
    EXIT_RUN_FAILED = 3,    // an error ended the run, or the report could not be written
    // The run was stopped (Ctrl-C): 128 + SIGINT, as shells report it. main
    // gives 128 + SIGTERM (143) instead when that signal asked for the stop.
    EXIT_STOPPED = 130,
};

ExitStatus exit_status(const report::RunView& view);

struct CliStreams {
    std::ostream& out;
    std::ostream& err;
    bool err_is_terminal;  // progress is shown only to a person watching
    // False for a terminal without controls (TERM=dumb): progress then
    // comes line by line instead of on one line rewritten in place.
    bool err_has_controls = true;
};

// What --list-servers calls: the engine's by default; tests inject a stand-in.
using ServerLister =
    std::function<std::vector<SpeedtestServerEntry>(const AssessmentOptions& options)>;

// The whole command: parses args (without the program name), runs the
// assessment through runner, prints the report and returns the exit status.
// A stop through `stop` ends the run unreported: no file is written.
int run_cli(std::span<const std::string_view> args, CliStreams streams,
            const AssessmentRunner& runner, std::stop_token stop = {},
            const ServerLister& list_servers = list_speedtest_net_servers);

}  // namespace site_assessment::cli
