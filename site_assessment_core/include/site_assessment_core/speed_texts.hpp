#pragma once

#include <optional>
#include <string>

namespace site_assessment {

// The speed figures' display texts, as the speed results carry them.

// A throughput with one decimal and " Mbps" ("45.3 Mbps").
std::string rate_text(double mbps);

// Milliseconds as whole numbers with " ms" ("45 ms"), or "--" without a figure.
std::string milliseconds_text(std::optional<double> milliseconds);

}  // namespace site_assessment
