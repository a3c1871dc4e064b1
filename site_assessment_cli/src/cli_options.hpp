#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "output_paths.hpp"
#include "site_assessment_core/assessment_options.hpp"
#include "site_assessment_report/report_context.hpp"

namespace site_assessment::cli {

struct CliOptions {
    std::string region{"EAST"};
    // --network, --ip, --speedtest, --proxy: handed to the run as they are.
    AssessmentOptions run;
    bool json = false;
    std::optional<std::string> report_path;           // --report: the report file
    ReportFormat report_format = ReportFormat::html;  // as report_path's extension asks
    std::optional<std::string> prometheus_path;  // --prometheus: metrics for a textfile collector
    bool list_servers = false;  // --list-servers: the nearest speedtest.net servers, no run
    bool help = false;
    bool version = false;
};

// A command line we cannot act on; what() tells the user what was wrong.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name, with the values of words in any
// letter case. Throws UsageError, also for options that do not go together.
CliOptions parse_arguments(std::span<const std::string_view> args);

// The options in force, in the words the command line takes them in, for
// the outputs to name.
report::RunOptions options_asked(const CliOptions& options);

std::string usage_text();

}  // namespace site_assessment::cli
