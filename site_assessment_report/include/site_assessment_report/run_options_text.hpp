#pragma once

#include <optional>
#include <string>

#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {

// The options as one would type them: "--network auto --ip 4 --speedtest on
// --proxy env"; --ip and --server only when given.
std::string options_line(const RunOptions& options);

// How the speed test's server was chosen, for a run started with options:
// "chosen with --server 1234", or how the network that measured chooses. None without options, with
// the speed test off, or when no network measured and no server was asked for.
std::optional<std::string> server_choice(const RunView& view);

}  // namespace site_assessment::report
