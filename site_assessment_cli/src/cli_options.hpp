#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "site_assessment_core/assessment_options.hpp"

namespace site_assessment::cli {

struct CliOptions {
    std::string region{"EAST"};
    // --network, --ip, --speedtest, --proxy: handed to the run as they are.
    AssessmentOptions run;
    bool json = false;
    std::optional<std::string> report_path;      // --report: the HTML report
    std::optional<std::string> prometheus_path;  // --prometheus: metrics for a textfile collector
    bool help = false;
    bool version = false;
};

// A command line we cannot act on; what() tells the user what was wrong.
class UsageError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The arguments after the program name. Throws UsageError.
CliOptions parse_arguments(std::span<const std::string_view> args);

std::string usage_text();

}  // namespace site_assessment::cli
