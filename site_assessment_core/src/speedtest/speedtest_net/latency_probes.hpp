#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"

namespace site_assessment {

// latency.txt on one of the first network's test servers ("hostname:port").
LatencyProbeSpec speedtest_net_latency_probe(const std::string& host);

struct LatencyPlan {
    std::chrono::milliseconds request_timeout;
    std::chrono::milliseconds probe_interval;
    int idle_samples;  // wanted from the winner in all
};

struct LatencyChoice {
    std::size_t index;               // into the hosts given
    std::vector<double> samples_ms;  // the winner's, in the order taken
};

// Probes every host concurrently, each on one kept-alive connection: one
// warm-up, then timed probes. The lowest median wins, ties to the earlier host;
// its connection then goes on until it has given idle_samples (failed probes
// are not made up for). Throws SpeedtestError naming each host's failure when
// none qualifies.
LatencyChoice choose_lowest_latency(const std::vector<std::string>& hosts,
                                    const HttpsSettings& settings, const LatencyPlan& plan);

}  // namespace site_assessment
