/*
 * Turns an upload rate into the two camera counts as display text, one division and one rounding
 * for each recording kind.
 */
#include <cmath>

#include "number_format.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

std::string camera_count(double upload_mbps, double mbps_per_camera) {
    const double cameras = std::nearbyint(upload_mbps / mbps_per_camera);  // ties to even
    // Zero, negative and NaN fail this test and give "0"; 7.5 / 3.0 = 2.5 gives "2".
    return cameras > 0 ? format_fixed(cameras, 0) : "0";
}

}  // namespace

CameraCapacity camera_capacity_text(double upload_mbps) {
    return CameraCapacity{camera_count(upload_mbps, CLOUD_MBPS_PER_CAMERA),
                          camera_count(upload_mbps, EDGE_MBPS_PER_CAMERA)};
}

}  // namespace site_assessment
