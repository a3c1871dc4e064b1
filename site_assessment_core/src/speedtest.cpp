/*
 * Gives callers the speed test and words its outcome: a label for the server and the number of
 * cameras an upload rate can carry. SITE_ASSESSMENT_WITH_SPEEDTEST decides at build time whether a
 * client is included. Without it these runs throw SpeedtestError, and speedtest_available lets a
 * caller find out beforehand.
 */
#include "site_assessment_core/speedtest.hpp"

#include <cmath>

#include "number_format.hpp"
#include "speedtest_results.hpp"

namespace site_assessment {

namespace {

constexpr double CLOUD_MBPS_PER_CAMERA = 3.0;
constexpr double EDGE_MBPS_PER_CAMERA = 1.0;

// Only a missing key brings the fallback; a key with an empty value stays empty.
std::string value_or(const ServerRecord& record, const std::string& key, std::string fallback) {
    const auto found = record.find(key);
    return found == record.end() ? fallback : found->second;
}

std::string camera_count(double upload_mbps, double mbps_per_camera) {
    // At 7.5 Mbit/s the cloud quotient is 2.5 and gives 2, while the edge quotient is 7.5 and
    // gives 8.
    const double cameras = std::nearbyint(upload_mbps / mbps_per_camera);  // ties to even
    // A negative or not-a-number quotient fails the comparison and gives "0".
    return cameras > 0 ? format_fixed(cameras, 0) : "0";
}

}  // namespace

bool speedtest_available() {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    return true;
#else
    return false;
#endif
}

std::string server_label(const ServerRecord& best) {
    const std::string joined =
        value_or(best, "sponsor", "Public server") + " - " + value_or(best, "name", "Unknown");
    // Trims what an empty part leaves behind: an empty sponsor with the name "Berlin" joins to " -
    // Berlin" and ends as "Berlin".
    const auto first = joined.find_first_not_of(" -");
    std::string label =
        first == std::string::npos ? "" : joined.substr(first, joined.find_last_not_of(" -") - first + 1);
    const std::string country = value_or(best, "country", "");
    if (!country.empty()) {
        label += ", " + country;
    }
    return label;
}

SpeedResults run_public_speedtest() { return run_public_speedtest(AssessmentProgress{}); }

SpeedResults run_public_speedtest(const AssessmentProgress& progress) {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    SpeedtestClientOptions options;  // the public network, the system's CA store, default timings
    options.progress = progress.speedtest_progress;
    SpeedtestClient client(std::move(options));
    return measure_with(client);
#else
    (void)progress;  // nothing is sent without a client
    throw SpeedtestError(
        "The speed-test client package is not installed: this build has no speed-test client.");
#endif
}

CameraCapacity camera_capacity_text(double upload_mbps) {
    return CameraCapacity{camera_count(upload_mbps, CLOUD_MBPS_PER_CAMERA),
                          camera_count(upload_mbps, EDGE_MBPS_PER_CAMERA)};
}

}  // namespace site_assessment
