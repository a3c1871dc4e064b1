#pragma once

#include <optional>
#include <vector>

#include "speedtest/measurement/latency_statistics.hpp"

namespace site_assessment {

// A queue goes on filling after the rate at the bottleneck is flat, so a phase
// may end early only once its latency under load has stopped climbing too:
// the highest and lowest of the last LATENCY_SETTLE_PROBES finished probes
// differ by at most LATENCY_SETTLE_BAND of their median, or by
// LATENCY_SETTLE_FLOOR_MS where that is more.
inline constexpr int LATENCY_SETTLE_PROBES = 3;
inline constexpr double LATENCY_SETTLE_BAND = 0.10;
inline constexpr double LATENCY_SETTLE_FLOOR_MS = 20.0;

// finished: the phase's finished probes in the order started, a timed-out one
// at its bound. waiting_ms: how long the probe still without an answer has
// waited, if one is out; waiting longer than the highest settled probe plus
// the tolerance means the queue still grows. When the latency has settled,
// the index of the first probe of the settled run; otherwise nothing.
std::optional<std::size_t> latency_settled_run_start(const std::vector<LatencySample>& finished,
                                                     std::optional<double> waiting_ms);

}  // namespace site_assessment
