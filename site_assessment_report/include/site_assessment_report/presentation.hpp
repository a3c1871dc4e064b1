#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speed_texts.hpp"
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

// One port's outcome per address family: "IPv6 2001:db8::7 inconclusive
// 2003.1 ms · IPv4 198.51.100.7 reachable 1.2 ms"; empty without entries.
std::string families_text(const TestResult& result);

// The family of the address the speed test measured against ("IPv4"), or
// empty when the HTTPS library did not say.
std::string_view speed_server_family(const SpeedResults& speed);

// The family and address the speed test measured against ("IPv4 192.0.2.9"),
// or "--" when the HTTPS library did not say.
std::string speed_server_address_text(const SpeedResults& speed);

// "http://192.0.2.3:3128 (from https_proxy); the tunnel probes went direct":
// the path the speed test took when the environment named a proxy.
std::string speedtest_proxy_text(const EnvironmentProxy& proxy);

// A latency under load as milliseconds_text shows it, with "> " before a
// lower bound ("> 3000 ms").
std::string loaded_latency_text(std::optional<double> milliseconds, bool at_least);

// A figure's text followed by why it is missing, in brackets, when there is
// a reason ("-- (only 2 probes; at least 3 are needed)").
std::string with_note(const std::string& figure, const std::string& note);

// The Ping card's second line: "jitter 2 ms · loaded 45 / 180 ms" (download
// then upload, "--" for a missing one, "> 3000" for a lower bound); a part
// without any figure is left out, and without any figure the line is empty.
std::string latency_detail(const SpeedResults& speed);

// The data the speed test moved, in decimal megabytes with one decimal:
// "312.5 MB down, 104.2 MB up".
std::string data_used_text(const SpeedResults& speed);

// Above this latency while the upload runs, a camera's live view and its
// pan/tilt commands lag noticeably: it is also the one-way delay up to which
// interactive video stays comfortable.
inline constexpr double LOADED_LATENCY_WARNING_MS = 150.0;

// The sentence shown under the camera estimate when the latency under upload
// is above LOADED_LATENCY_WARNING_MS (a lower bound above it counts too);
// nothing otherwise.
std::optional<std::string> busy_uplink_warning(const SpeedResults& speed);

// "Speedtest unavailable: " followed directly by the error text.
inline constexpr std::string_view SPEEDTEST_UNAVAILABLE_PREFIX = "Speedtest unavailable: ";

// What stands in for the camera estimate when the run skipped the speed test.
inline constexpr std::string_view SPEEDTEST_SKIPPED =
    "Speedtest skipped: the link's speed was not measured, so there is no camera estimate.";

// The five lines of the camera estimate, joined by '\n', no final line feed.
std::string capacity_lines(const CameraCapacity& capacity);

// What the capacity tile shows after a run: the camera estimate from the
// unrounded upload (and on the next line the busy-uplink warning, if any),
// SPEEDTEST_SKIPPED, or SPEEDTEST_UNAVAILABLE_PREFIX and the speed error.
std::string capacity_summary_text(const AssessmentReport& report);

}  // namespace site_assessment
