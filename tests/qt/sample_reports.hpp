#pragma once

#include <optional>
#include <string>

#include "site_assessment_core/records.hpp"

// Reports as the engine makes them, for presenting in the window.
namespace sample_reports {

using site_assessment::AssessmentReport;
using site_assessment::SpeedResults;
using site_assessment::TestResult;

inline TestResult probe(const std::string& kind, int port, const std::string& status,
                        std::optional<double> latency_ms) {
    const bool ok = status != "failed" && status != "unexpected-response";
    return TestResult{kind, "gateway.test", port, status, ok, latency_ms, "", ""};
}

inline TestResult dns(const std::string& status, std::optional<double> latency_ms) {
    return TestResult{"DNS", "api.test", std::nullopt, status, status == "resolved", latency_ms,
                      "",    status};
}

inline SpeedResults speed(double upload_mbps_raw) {
    return SpeedResults{"18 ms", "94.2 Mbps", "41.5 Mbps", "Metro Fibre - Lyon, FR",
                        upload_mbps_raw};
}

// Every check passes and the speed test measured 41.46 Mbit/s upload.
inline AssessmentReport all_pass() {
    return AssessmentReport{true,
                            {probe("UDP", 1194, "reachable", 12.0), probe("UDP", 1294, "reachable", 12.6)},
                            true,
                            {probe("TCP", 443, "reachable", 30.1), probe("TCP", 444, "reachable", 29.9)},
                            dns("resolved", 23.4),
                            speed(41.46),
                            std::nullopt};
}

}  // namespace sample_reports
