/*
 * Reduces a series of round-trip times to a median, a jitter and the two extremes; the jitter
 * depends on the order of the samples, the other figures do not.
 */
#include "speedtest/latency_statistics.hpp"

#include <algorithm>
#include <cmath>

namespace site_assessment {

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    // Four sorted values give middle 2, so those at index 1 and 2 are averaged.
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

IdleLatency summarise_idle_latency(const std::vector<double>& samples_ms) {
    double changes = 0;
    for (std::size_t i = 1; i < samples_ms.size(); ++i) {
        changes += std::abs(samples_ms[i] - samples_ms[i - 1]);
    }
    const auto [low, high] = std::minmax_element(samples_ms.begin(), samples_ms.end());
    return IdleLatency{
        median(samples_ms),
        samples_ms.size() > 1 ? changes / static_cast<double>(samples_ms.size() - 1) : 0.0, *low,
        *high};
}

}  // namespace site_assessment
