#pragma once

#include <functional>
#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

enum class AssessmentStep { udp_suite, tcp_suite, dns_test, speed_test };
enum class SpeedtestPhase { choosing_server, download, upload };

// Optional observer of a run, called on the thread that runs it. Front ends
// use it to show progress; an empty member is simply not called.
struct AssessmentProgress {
    std::function<void(AssessmentStep)> step_started;
    // The phase and, during transfers, the live rate in Mbit/s (0 before the first figure).
    std::function<void(SpeedtestPhase, double mbps)> speedtest_progress;
    // Each check's outcome as soon as it ends, exactly as the report will carry it.
    std::function<void(bool udp_ok, const std::vector<TestResult>& udp_results)>
        udp_suite_finished{};
    std::function<void(bool tcp_ok, const std::vector<TestResult>& tcp_results)>
        tcp_suite_finished{};
    std::function<void(const TestResult& dns_result)> dns_test_finished{};
    // The network that measures from now on ("speedtest.net", "Cloudflare");
    // called again when the speed test falls back to another network.
    std::function<void(const std::string& network)> speedtest_network{};
    // Why that network could not measure, in a few words ("could not resolve
    // www.speedtest.net"), before the next one is tried or the test fails.
    std::function<void(const std::string& network, const std::string& summary)>
        speedtest_network_failed{};
    // Once the server is chosen and its idle latency taken, before the
    // download: ping, jitter, server and network as the report will carry
    // them; the throughput texts are still empty.
    std::function<void(const SpeedResults& so_far)> server_chosen{};
    // Each interval's rate as the transfer records it, the same samples the
    // report's charts are drawn from.
    std::function<void(SpeedtestPhase, const ThroughputSample&)> throughput_sample{};
};

}  // namespace site_assessment
