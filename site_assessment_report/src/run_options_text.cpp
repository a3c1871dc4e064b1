/*
 * Words a run's options for display: options_line() rebuilds them as command-line switches,
 * leaving out an absent --ip or --server, and server_choice() tells how the speed test's server
 * came to be used, if there is anything to tell.
 */
#include "site_assessment_report/run_options_text.hpp"

namespace site_assessment::report {

std::string options_line(const RunOptions& options) {
    std::string line = "--network " + options.network;
    if (options.ip) {
        line += " --ip " + *options.ip;
    }
    line += " --speedtest " + options.speedtest + " --proxy " + options.proxy;
    if (options.server) {
        line += " --server " + *options.server;
    }
    return line;
}

std::optional<std::string> server_choice(const RunView& view) {
    const std::optional<RunOptions>& options = view.context.options;
    if (!options || view.report.speed_skipped) {
        return std::nullopt;
    }
    // Comes before the check for results, so a server id that was asked for is named even when the
    // speed test gave no figures.
    if (options->server) {
        return "chosen with --server " + *options->server;
    }
    if (!view.speed) {
        return std::nullopt;
    }
    if (view.speed->figures.network == "Cloudflare") {
        return "chosen by Cloudflare's network: its edge nearest this site";
    }
    return "chosen by latency among the five nearest speedtest.net servers";
}

}  // namespace site_assessment::report
