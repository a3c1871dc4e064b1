#pragma once

#include <optional>
#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What one transfer phase measured.
struct PhaseMeasurement {
    double bits_per_second;                   // over the counted window
    std::vector<ThroughputSample> samples;    // one per progress interval, ramp-up included
    std::optional<double> loaded_latency_ms;  // median of the probes during the counted window
    std::string server_address{};             // where the transfers went, as libcurl connected
};

}  // namespace site_assessment
