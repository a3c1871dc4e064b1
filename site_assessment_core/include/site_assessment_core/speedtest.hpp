#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// Whether this build carries the speed-test client; settled at build time.
bool speedtest_available();

// A failure of the speed test; what() says what failed in plain words.
class SpeedtestError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the speed test fails with in a build without the client.
inline constexpr std::string_view SPEEDTEST_NOT_INSTALLED =
    "The speed-test client package is not installed: this build has no speed-test client.";

// Chooses the best public server, measures download and upload, and returns
// the display texts. Throws SpeedtestError (or another std::exception) on failure.
SpeedResults run_public_speedtest();
SpeedResults run_public_speedtest(const AssessmentProgress& progress);

// Upload that one camera needs, in Mbit/s.
inline constexpr double CLOUD_MBPS_PER_CAMERA = 3.0;
inline constexpr double EDGE_MBPS_PER_CAMERA = 1.0;

struct CameraCapacity {
    std::string cloud;  // cameras with cloud recording, 3.0 Mbit/s each
    std::string edge;   // cameras with edge recording only, 1.0 Mbit/s each

    friend bool operator==(const CameraCapacity&, const CameraCapacity&) = default;
};

CameraCapacity camera_capacity_text(double upload_mbps);

}  // namespace site_assessment
