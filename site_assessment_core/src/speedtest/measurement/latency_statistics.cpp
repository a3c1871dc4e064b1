/*
 * Turns round-trip samples into figures and refuses to do so from too few: the idle summary
 * throws, while the median under load returns the reason in its result. That median keeps
 * unanswered probes in the count, because leaving them out would make a slow link look faster than
 * it is.
 */
#include "speedtest/measurement/latency_statistics.hpp"

#include <algorithm>
#include <cmath>

#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

// what is a singular noun; counts other than 1, including 0, add the "s".
std::string too_few(std::size_t count, const char* what) {
    return "only " + std::to_string(count) + " " + what + (count == 1 ? "" : "s") + "; at least " +
           std::to_string(MIN_LATENCY_SAMPLES) + " are needed";
}

}  // namespace

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

IdleLatency summarise_idle_latency(const std::vector<double>& samples_ms) {
    // This check also keeps the code below from dividing by zero for one sample and from
    // dereferencing the end iterator for none.
    if (static_cast<int>(samples_ms.size()) < MIN_LATENCY_SAMPLES) {
        throw SpeedtestError("Idle latency has " + too_few(samples_ms.size(), "sample") + ".");
    }
    double changes = 0;
    for (std::size_t i = 1; i < samples_ms.size(); ++i) {
        changes += std::abs(samples_ms[i] - samples_ms[i - 1]);
    }
    const auto [low, high] = std::minmax_element(samples_ms.begin(), samples_ms.end());
    return IdleLatency{median(samples_ms), changes / static_cast<double>(samples_ms.size() - 1),
                       *low, *high};
}

LatencyFigure censored_median(const std::vector<LatencySample>& samples) {
    if (static_cast<int>(samples.size()) < MIN_LATENCY_SAMPLES) {
        return LatencyFigure{std::nullopt, false, too_few(samples.size(), "probe")};
    }
    std::vector<double> answered;
    std::vector<double> bounds;
    for (const auto& sample : samples) {
        bounds.push_back(sample.ms);
        if (!sample.censored) {
            answered.push_back(sample.ms);
        }
    }
    // With the censored probes ranked last, the middle (both middles for an
    // even count) lies among the answered ones only if they reach past it.
    const std::size_t last_middle = samples.size() / 2;
    // Four samples give last_middle 2, and index 1 and 2 are both read, so three must be answered.
    // Answers of 30, 40 and 50 ms with one censored probe at 20 give 45: the censored one ranks
    // last despite its low bound.
    if (answered.size() > last_middle) {
        std::sort(answered.begin(), answered.end());
        const double upper = answered[last_middle];
        const double figure =
            samples.size() % 2 == 1 ? upper : (answered[last_middle - 1] + upper) / 2;
        return LatencyFigure{figure, false, {}};
    }
    // Answers of 30 and 40 ms with censored probes at 60 and 90 give a median of at least 50.
    return LatencyFigure{median(bounds), true, {}};
}

}  // namespace site_assessment
