/*
 * Puts the results of an assessment into text: the verdict, the DNS latency, rates and the camera
 * estimate.
 */
#include "site_assessment_core/presentation.hpp"

#include "number_format.hpp"

namespace site_assessment {

bool overall_pass(const AssessmentReport& report) {
    // One failed part fails the whole, and DNS is judged only when UDP and TCP both passed.
    return report.udp_ok && report.tcp_ok && is_dns_pass(report.dns_result);
}

std::string_view verdict_text(bool pass) { return pass ? "PASS" : "FAIL"; }

std::string dns_detail(const TestResult& dns_result) {
    // Latency is optional; without it the text is two dashes and no unit.
    if (!dns_result.latency_ms) {
        return "--";
    }
    return format_fixed(*dns_result.latency_ms, 1) + " ms";
}

std::string rate_text(double mbps) { return format_fixed(mbps, 1) + " Mbps"; }

std::string capacity_lines(const CameraCapacity& capacity) {
    return "Bandwidth is fine to run:\n" + capacity.cloud + " cameras with Cloud Recording\n" +
           capacity.edge +
           " cameras with Edge Recording only\n"
           "\n"
           "* Estimate only. Stable bandwidth and average camera usage assumed.";
}

std::string capacity_summary_text(const AssessmentReport& report) {
    if (report.speed_results) {
        return capacity_lines(camera_capacity_text(report.speed_results->upload_mbps_raw));
    }
    // The reason stands where the estimate would be; a report without a reason gives the prefix
    // alone.
    return std::string(SPEEDTEST_UNAVAILABLE_PREFIX) + report.speed_error.value_or("");
}

}  // namespace site_assessment
