#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment::cli {

struct CliOptions {
    std::string region{"EAST"};
    SpeedtestNetworkChoice network = SpeedtestNetworkChoice::automatic;
    AddressFamily ip = AddressFamily::any;  // --ip 4|6: every check over that family only
    bool speedtest = true;                  // --speedtest off skips it
    // --proxy none: the speed test ignores a proxy the environment names.
    SpeedtestRoute speedtest_route = SpeedtestRoute::environment;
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
