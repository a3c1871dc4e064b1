#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <vector>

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

// A rate that ramps up to `mbps` and wobbles a little, sampled every half second for 10 s.
inline std::vector<site_assessment::ThroughputSample> ramp(double mbps, double wobble) {
    std::vector<site_assessment::ThroughputSample> samples;
    for (int i = 1; i <= 20; ++i) {
        const double seconds = i * 0.5;
        const double rate =
            mbps * (1 - std::exp(-seconds / 0.9)) + wobble * std::sin(seconds * 2.3);
        samples.push_back({seconds, rate});
    }
    return samples;
}

// The speed test's figures beyond the texts: network, jitter, latency under
// load and throughput over time.
inline SpeedResults measured_in_detail(SpeedResults speed) {
    speed.network = "speedtest.net";
    speed.jitter_ms = 1.8;
    speed.download_latency_ms = 46.0;
    speed.upload_latency_ms = 131.0;
    speed.download_samples = ramp(94.2, 2.5);
    speed.upload_samples = ramp(41.5, 1.2);
    return speed;
}

// Every check passes, and the speed test measured in detail.
inline AssessmentReport all_pass_in_detail() {
    AssessmentReport report = all_pass();
    report.speed_results = measured_in_detail(*report.speed_results);
    return report;
}

// A site whose firewall drops UDP: both UDP ports silent (IPv6 unreachable
// first, then no answer over IPv4); TCP, DNS and the speed test fine, with
// jitter, latency under load and throughput over time.
inline AssessmentReport udp_filtered() {
    AssessmentReport report = all_pass_in_detail();
    report.udp_ok = false;
    for (TestResult& udp : report.udp_results) {
        udp.target = "tunnel-east.orvantis.cloud";
        udp.status = "inconclusive";
        udp.message = "UDP probe sent with no reply before timeout.";
        udp.details = "probe=18";
        udp.latency_ms = 2003.4;
        udp.addresses_tried = {"2001:db8::7", "198.51.100.7"};
    }
    for (TestResult& tcp : report.tcp_results) {
        tcp.target = "tunnel-east.orvantis.cloud";
        tcp.message = "TCP probe received server-reset.";
        tcp.details = "bytes=28";
        tcp.addresses_tried = {"2001:db8::7", "198.51.100.7"};
    }
    report.dns_result.target = "api-east.orvantis.cloud";
    report.dns_result.message = "OS DNS resolver returned 2 address(es).";
    return report;
}

}  // namespace sample_reports
