#pragma once

// Which public network measures: speedtest.net first, Cloudflare's edge when
// speedtest.net fails before it has a measurement, or only the one asked for.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/cloudflare/cloudflare_edge.hpp"
#include "speedtest/measurement/measurement.hpp"
#include "speedtest/speedtest_net/speedtest_net_client.hpp"

namespace site_assessment {

// One network the speed test may measure on.
struct NetworkCandidate {
    std::string name;  // as reports show it
    std::function<std::unique_ptr<NetworkClient>()> make_client;
};

// Measures on the first candidate that gets through. A SpeedtestError moves
// on to the next candidate; any other error ends the speed test. progress hears
// each candidate's name before it is tried, why it failed, and its idle figures
// (the clients tell their rates through their own options). When every
// candidate failed, throws SpeedtestError that names each failure in a few
// words ("speedtest.net: could not resolve www.speedtest.net; Cloudflare: ...")
// and carries each whole error.
SpeedResults measure_first_that_works(const std::vector<NetworkCandidate>& candidates,
                                      const AssessmentProgress& progress);

// What both networks' clients are given: one set of client options, and
// where each network is reached (only tests point them elsewhere).
struct PublicNetworkOptions {
    // Its progress hears the networks tried and, through both clients, their rates.
    NetworkClientOptions client;
    SpeedtestEndpoints speedtest_net_endpoints;
    std::optional<std::string> speedtest_net_server;  // see AssessmentOptions::speedtest_server
    std::string cloudflare_edge = CloudflareClientOptions{}.edge;
};

// The networks a choice allows, in the order they are tried (automatic with
// a speedtest.net server asked for: speedtest.net alone); they read options,
// which must outlive them.
std::vector<NetworkCandidate> network_candidates(SpeedtestNetworkChoice choice,
                                                 const PublicNetworkOptions& options);

// The results carry the bytes moved each way by every network tried.
SpeedResults measure_on_public_networks(SpeedtestNetworkChoice choice,
                                        const PublicNetworkOptions& options);

}  // namespace site_assessment
