#pragma once

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

enum class AssessmentStep { udp_suite, tcp_suite, dns_test, speed_test };
enum class SpeedtestPhase { choosing_server, download, upload };

// What a run tells its observer as it goes, in the order it happens.

struct StepStarted {
    AssessmentStep step;
    // What the step checks: the tunnel gateway's host name for the two suites,
    // the API host for the DNS test; empty for the speed test, whose server it
    // chooses itself.
    std::string target;
};

// Each check's outcome as soon as it ends, exactly as the report will carry it.
struct UdpSuiteFinished {
    bool ok;
    std::vector<TestResult> results;
};
struct TcpSuiteFinished {
    bool ok;
    std::vector<TestResult> results;
};
struct DnsTestFinished {
    TestResult result;
};

// The phase and, during transfers, the live rate in Mbit/s (0 before the first figure).
struct SpeedtestRate {
    SpeedtestPhase phase;
    double mbps;
};

// The network that measures from now on ("speedtest.net", "Cloudflare"); told
// again when the speed test falls back to another network.
struct SpeedtestNetworkStarted {
    std::string network;
};

// Why that network could not measure, in a few words ("could not resolve
// www.speedtest.net"), before the next one is tried or the test fails.
struct SpeedtestNetworkFailed {
    std::string network;
    std::string summary;
};

// Once the server is chosen and its idle latency taken, before the download:
// ping, jitter, server and network as the report will carry them; the
// throughput texts are still empty.
struct ServerChosen {
    SpeedResults so_far;
};

// Each interval's rate as the transfer records it, the same samples the
// report's charts are drawn from.
struct ThroughputSampled {
    SpeedtestPhase phase;
    ThroughputSample sample;
};

using ProgressEvent =
    std::variant<StepStarted, UdpSuiteFinished, TcpSuiteFinished, DnsTestFinished, SpeedtestRate,
                 SpeedtestNetworkStarted, SpeedtestNetworkFailed, ServerChosen, ThroughputSampled>;

// Optional observer of a run, called on the thread that runs it; front ends
// use it to show progress. An empty one is simply not called.
using AssessmentProgress = std::function<void(const ProgressEvent&)>;

inline void report_progress(const AssessmentProgress& progress, const ProgressEvent& event) {
    if (progress) {
        progress(event);
    }
}

}  // namespace site_assessment
