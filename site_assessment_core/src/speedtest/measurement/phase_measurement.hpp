#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"
#include "speedtest/measurement/latency_statistics.hpp"

namespace site_assessment {

// What one transfer phase measured.
struct PhaseMeasurement {
    double bits_per_second;                 // over the counted window
    std::vector<ThroughputSample> samples;  // one per interval, ramp-up included
    LatencyFigure loaded_latency;           // over the probes started in the counted window
    std::string server_address{};           // where the transfers went, as libcurl connected
    std::optional<LossFigure> loss{};       // over the counted window; absent where not counted
};

}  // namespace site_assessment
