#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <vector>

#include "speedtest/https_request.hpp"
#include "speedtest/latency_probe_spec.hpp"

namespace site_assessment {

// Ten probes in a three-second window, while their few hundred bytes each take
// about 0.2 % of a 5 Mbit/s link.
inline constexpr std::chrono::milliseconds LOADED_PROBE_INTERVAL{300};

// Latency probes on a connection of their own while a transfer runs. They have
// their own set of transfers, so no connection is shared with the transfer and
// none of their bytes is counted as its. The caller drives them from its loop
// and waits on their sockets too. Failed probes are no samples and end nothing.
class LatencyUnderLoad {
public:
    using Clock = std::chrono::steady_clock;

    LatencyUnderLoad(LatencyProbeSpec spec, const HttpsSettings& settings,
                     std::chrono::milliseconds request_timeout, std::chrono::milliseconds interval);
    LatencyUnderLoad(const LatencyUnderLoad&) = delete;
    LatencyUnderLoad& operator=(const LatencyUnderLoad&) = delete;

    // Takes in a finished probe and starts the next one when it is due: one
    // interval after the previous one started, or as it ends if it took longer.
    void step(Clock::time_point now);
    // What the caller's wait must also watch, and how long it may wait at most.
    std::vector<curl_waitfd> sockets() const;
    std::chrono::milliseconds longest_wait(Clock::time_point now) const;
    // The median of the probes that started at or after the moment.
    std::optional<double> median_since(Clock::time_point from) const;

private:
    struct Sample {
        Clock::time_point started;
        double round_trip_ms;
    };

    LatencyProbeSpec spec_;
    std::chrono::milliseconds interval_;
    MultiHandle multi_;  // outlives the request
    HttpsRequest request_;
    bool in_flight_ = false;
    Clock::time_point started_{};
    unsigned long long probes_started_ = 0;
    std::vector<Sample> samples_;
};

}  // namespace site_assessment
