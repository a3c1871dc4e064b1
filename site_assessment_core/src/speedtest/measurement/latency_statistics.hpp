#pragma once

#include <optional>
#include <string>
#include <vector>

namespace site_assessment {

// Fewer samples than this give no latency figure at all: the median of one or
// two probes says more about chance than about the link.
inline constexpr int MIN_LATENCY_SAMPLES = 3;

// Idle latency from samples taken one after another on one connection.
struct IdleLatency {
    double median_ms;
    double jitter_ms;  // mean absolute change between consecutive samples
    double low_ms;
    double high_ms;
};

// One probe of latency under load. A probe that got no answer (it timed out,
// or the phase ended first) is censored: its round trip is at least ms.
struct LatencySample {
    double ms;
    bool censored;
};

// A latency figure, or why there is none.
struct LatencyFigure {
    std::optional<double> ms;
    bool at_least = false;  // a lower bound: probes still waited where the median falls
    std::string missing;    // why there is no figure; empty with one

    friend bool operator==(const LatencyFigure&, const LatencyFigure&) = default;
};

// The middle value, or the mean of the two middle ones; values must not be empty.
double median(std::vector<double> values);

// Samples in the order they were taken. Throws SpeedtestError with fewer than
// MIN_LATENCY_SAMPLES.
IdleLatency summarise_idle_latency(const std::vector<double>& samples_ms);

// The median of every probe, censored ones included. A censored probe may
// really have taken any time above its bound, so it is ranked above every
// answered one: when the middle then falls on an answered probe, that median
// is the figure. When it falls on a censored one, the figure is a lower
// bound: the median with every censored probe at its bound, which the real
// median cannot be below. Fewer than MIN_LATENCY_SAMPLES probes give none.
LatencyFigure censored_median(const std::vector<LatencySample>& samples);

}  // namespace site_assessment
