#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/connectivity_check.hpp"

namespace site_assessment {

// Which public network measures. automatic: speedtest.net, and Cloudflare's
// edge when speedtest.net fails before it has a measurement.
enum class SpeedtestNetworkChoice { automatic, speedtest_net, cloudflare };

// environment: through a proxy the environment names, as the HTTPS library
// does by default; direct: never through a proxy.
enum class SpeedtestRoute { environment, direct };

// How a run goes beyond its region; the defaults give the plain run. One
// record from the front end down to the speed-test clients.
struct AssessmentOptions {
    SpeedtestNetworkChoice network = SpeedtestNetworkChoice::automatic;
    // One family limits every check to it; any follows the resolver's order.
    AddressFamily ip = AddressFamily::any;
    // Asked to stop, the run ends within a second and sends nothing more.
    std::stop_token stop{};
    // Off: no speed test, so no data moved beyond the probes (metered links).
    bool speedtest = true;
    // direct: the speed test ignores a proxy the environment names, and
    // measures the path the cameras' tunnel takes.
    SpeedtestRoute speedtest_route = SpeedtestRoute::environment;
    // The id of the speedtest.net server to measure against, as its directory
    // lists it; none: the client chooses. A server asked for is measured or
    // the speed test fails: no other server or network stands in for it.
    std::optional<std::string> speedtest_server = std::nullopt;
    // For tests only, which answer it themselves; the front ends leave it.
    std::string connectivity_check_url = std::string(CONNECTIVITY_CHECK_URL);
};

}  // namespace site_assessment
