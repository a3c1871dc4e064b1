#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "speedtest/https_request.hpp"

namespace site_assessment {

struct LatencyPlan {
    std::chrono::milliseconds request_timeout;
    std::chrono::milliseconds probe_interval;
};

struct LatencyChoice {
    std::size_t index;  // into the hosts given
    double ping_ms;     // median of the timed probes
};

// The middle value, or the mean of the two middle values; values must not be empty.
double median(std::vector<double> values);

// Probes every host concurrently, each on one kept-alive connection: one
// warm-up, then timed probes. The lowest median wins, ties to the earlier host.
// Throws SpeedtestError naming each host's failure when none qualifies.
LatencyChoice choose_lowest_latency(const std::vector<std::string>& hosts, const HttpsSettings& settings,
                                    const LatencyPlan& plan);

}  // namespace site_assessment
