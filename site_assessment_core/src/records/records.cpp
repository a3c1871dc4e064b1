/*
 * Turns a list of probe results into short texts: the ports that failed, or the mean latency when
 * none did.
 */
#include "site_assessment_core/records.hpp"

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

bool is_dns_pass(const TestResult& result) { return result.status == probe_status::RESOLVED; }

std::string average_latency(const std::vector<TestResult>& results) {
    double sum = 0.0;
    int count = 0;
    for (const auto& result : results) {
        // Results without a latency stay out of both sum and count: 10 ms, none and 21 ms average
        // 15.5 ms.
        if (result.latency_ms) {
            sum += *result.latency_ms;
            ++count;
        }
    }
    if (count == 0) {
        return "--";
    }
    return format_fixed(sum / count, 1) + " ms avg";
}

std::string connectivity_detail(const std::vector<TestResult>& results) {
    std::string ports;
    int failed = 0;
    for (const auto& result : results) {
        if (result.status != probe_status::REACHABLE && result.port) {
            // The separator goes before every port but the first, so failures on 443 and 8443 read
            // "443, 8443".
            ports += (failed++ == 0 ? "" : ", ") + std::to_string(*result.port);
        }
    }
    if (failed == 0) {
        return average_latency(results);
    }
    return std::string(failed == 1 ? "Failed port: " : "Failed ports: ") + ports;
}

}  // namespace site_assessment
