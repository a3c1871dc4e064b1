/*
 * Judges whether a phase's latency has levelled off, from the spread of its last few finished
 * probes and the wait of one still out.
 */
#include "speedtest/measurement/latency_settling.hpp"

#include <algorithm>

namespace site_assessment {

std::optional<std::size_t> latency_settled_run_start(const std::vector<LatencySample>& finished,
                                                     std::optional<double> waiting_ms) {
    if (finished.size() < static_cast<std::size_t>(LATENCY_SETTLE_PROBES)) {
        return std::nullopt;
    }
    const std::size_t start = finished.size() - LATENCY_SETTLE_PROBES;
    std::vector<double> run;
    for (std::size_t i = start; i < finished.size(); ++i) {
        run.push_back(finished[i].ms);
    }
    const auto [low, high] = std::minmax_element(run.begin(), run.end());
    // Probes of 200, 210 and 215 ms give a tolerance of 21 and a spread of 15, so they are flat,
    // unless another probe has waited more than 236 ms.
    const double tolerance = std::max(LATENCY_SETTLE_BAND * median(run), LATENCY_SETTLE_FLOOR_MS);
    const bool flat = *high - *low <= tolerance;
    const bool still_climbing = waiting_ms && *waiting_ms > *high + tolerance;
    return flat && !still_climbing ? std::optional<std::size_t>(start) : std::nullopt;
}

}  // namespace site_assessment
