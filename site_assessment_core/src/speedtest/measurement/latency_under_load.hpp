#pragma once

#include <curl/curl.h>

#include <chrono>
#include <optional>
#include <vector>

#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"
#include "speedtest/measurement/latency_statistics.hpp"

namespace site_assessment {

// Ten probes in a three-second window, while their few hundred bytes each take
// about 0.2 % of a 5 Mbit/s link.
inline constexpr std::chrono::milliseconds LOADED_PROBE_INTERVAL{300};

// Latency probes on a connection of their own while a transfer runs. They have
// their own set of transfers, so no connection is shared with the transfer and
// none of their bytes is counted as its. The caller drives them from its loop
// and waits on their sockets too. A probe that times out is a censored sample
// of at least the time it waited; a probe that fails otherwise is no sample
// and ends nothing.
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
    // The figure over every probe that started at or after the moment, the one
    // still waiting included as censored.
    LatencyFigure figure_since(Clock::time_point from, Clock::time_point now) const;
    // When the latency has settled (latency_settling.hpp), the moment the
    // first probe of the settled run started; otherwise nothing.
    std::optional<Clock::time_point> settled_since(Clock::time_point now) const;

  private:
    struct Sample {
        Clock::time_point started;
        LatencySample latency;
    };

    void finish(CURLcode result, Clock::time_point now);
    // How long the probe still out has waited, if one is.
    std::optional<double> waiting_ms(Clock::time_point now) const;

    LatencyProbeSpec spec_;
    std::chrono::milliseconds interval_;
    MultiHandle own_multi_;  // when the settings name none; outlives the request
    CURLM* multi_;
    HttpsRequest request_;
    bool in_flight_ = false;
    Clock::time_point started_{};
    unsigned long long probes_started_ = 0;
    std::vector<Sample> samples_;
};

}  // namespace site_assessment
