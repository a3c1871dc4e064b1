#include "cli_options.hpp"

#include <array>
#include <optional>
#include <utility>

#include "site_assessment_core/assessment.hpp"

namespace site_assessment::cli {

namespace {

// The --network values, in the order the help lists them.
constexpr std::array<std::pair<std::string_view, SpeedtestNetworkChoice>, 3> NETWORKS{{
    {"auto", SpeedtestNetworkChoice::automatic},
    {"speedtest.net", SpeedtestNetworkChoice::speedtest_net},
    {"cloudflare", SpeedtestNetworkChoice::cloudflare},
}};

template <typename Table>
std::string key_list(const Table& table, std::string_view separator = ", ") {
    std::string list;
    for (const auto& [key, value] : table) {
        list += (list.empty() ? "" : std::string(separator)) + std::string(key);
    }
    return list;
}

std::string region_list(std::string_view separator = ", ") {
    return key_list(SERVER_OPTIONS, separator);
}
std::string network_list(std::string_view separator = ", ") {
    return key_list(NETWORKS, separator);
}

std::string checked_region(std::string_view value) {
    for (const auto& [key, host] : SERVER_OPTIONS) {
        if (key == value) {
            return std::string(value);
        }
    }
    throw UsageError("unknown region '" + std::string(value) + "' (regions: " + region_list() +
                     ")");
}

SpeedtestNetworkChoice checked_network(std::string_view value) {
    for (const auto& [key, network] : NETWORKS) {
        if (key == value) {
            return network;
        }
    }
    throw UsageError("unknown network '" + std::string(value) + "' (networks: " + network_list() +
                     ")");
}

// The value of args[i] when it is "NAME VALUE" (stepping i over the value) or
// "NAME=VALUE"; nullopt when it is another argument. choices go into the error.
std::optional<std::string_view> option_value(std::string_view name,
                                             std::span<const std::string_view> args, std::size_t& i,
                                             const std::string& choices) {
    const std::string_view arg = args[i];
    if (arg == name) {
        if (i + 1 == args.size()) {
            throw UsageError(std::string(name) + " needs a value (" + choices + ")");
        }
        return args[++i];
    }
    if (arg.starts_with(name) && arg.size() > name.size() && arg[name.size()] == '=') {
        return arg.substr(name.size() + 1);
    }
    return std::nullopt;
}

}  // namespace

CliOptions parse_arguments(std::span<const std::string_view> args) {
    CliOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--json") {
            options.json = true;
        } else if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (const auto region =
                       option_value("--region", args, i, "regions: " + region_list())) {
            options.region = checked_region(*region);
        } else if (const auto network =
                       option_value("--network", args, i, "networks: " + network_list())) {
            options.network = checked_network(*network);
        } else if (arg.starts_with("-")) {
            throw UsageError("unknown option '" + std::string(arg) + "'");
        } else {
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        }
    }
    return options;
}

std::string usage_text() {
    return "Usage: site-assessment-cli [--region " + region_list("|") + "] [--json]\n"
           "                           [--network " + network_list("|") + "]\n"
           "       site-assessment-cli --help | --version\n"
           "\n"
           "Checks from this computer whether the site can use the Orvantis cloud camera\n"
           "service: the region's tunnel gateway (UDP 1194, 1294; TCP 443, 444), DNS of the\n"
           "API host, and a public speed test with a camera-capacity estimate.\n"
           "\n"
           "  --region KEY    tunnel gateway region: " + region_list() + " (default EAST)\n"
           "  --network NAME  public speed-test network: speedtest.net, cloudflare, or\n"
           "                  auto (default): speedtest.net, and Cloudflare if it fails\n"
           "  --json          print the report as one JSON document\n"
           "  --help          show this help\n"
           "  --version       show the version\n"
           "\n"
           "Exit status: 0 UDP, TCP and DNS passed; 1 one of them failed; 2 usage error;\n"
           "3 the assessment could not be completed.\n";
}

}  // namespace site_assessment::cli
