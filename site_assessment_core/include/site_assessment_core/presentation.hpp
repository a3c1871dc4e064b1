#pragma once

#include <string>
#include <string_view>

#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

// Texts that every front end shows for a report, in the same words.

// UDP, TCP and DNS all passed.
bool overall_pass(const AssessmentReport& report);

// "PASS" or "FAIL": the word shown for a check or for the overall verdict.
std::string_view verdict_text(bool pass);

// The DNS row's detail: its latency with one decimal and " ms" ("23.4 ms"),
// or "--" without one. It does not depend on the verdict.
std::string dns_detail(const TestResult& dns_result);

// A throughput as the speed figures show it: one decimal and " Mbps" ("45.3 Mbps").
std::string rate_text(double mbps);

// "Speedtest unavailable: " followed directly by the error text.
inline constexpr std::string_view SPEEDTEST_UNAVAILABLE_PREFIX = "Speedtest unavailable: ";

// The five lines of the camera estimate, joined by '\n', no final line feed.
std::string capacity_lines(const CameraCapacity& capacity);

// What the capacity tile shows after a run: the camera estimate from the
// unrounded upload, or SPEEDTEST_UNAVAILABLE_PREFIX and the speed error.
std::string capacity_summary_text(const AssessmentReport& report);

}  // namespace site_assessment
