#pragma once

#include <vector>

namespace site_assessment {

// Idle latency from samples taken one after another on one connection.
struct IdleLatency {
    double median_ms;
    double jitter_ms;  // mean absolute change between consecutive samples
    double low_ms;
    double high_ms;
};

// The middle value, or the mean of the two middle ones; values must not be empty.
double median(std::vector<double> values);

// Samples in the order they were taken; must not be empty.
IdleLatency summarise_idle_latency(const std::vector<double>& samples_ms);

}  // namespace site_assessment
