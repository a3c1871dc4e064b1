/*
 * Turns an upload rate in Mbit/s into the number of cameras it can carry at each of two per-camera
 * rates, as numbers or as whole-number text.
 */
#include <cmath>

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

double camera_count(double upload_mbps, double mbps_per_camera) {
    // Rounds to the nearest count, not down: 2.6 gives 3, 2.5 gives 2.
    const double cameras = std::nearbyint(upload_mbps / mbps_per_camera);  // ties to even
    return cameras > 0 ? cameras : 0.0;  // no NaN, no negative zero
}

}  // namespace

CameraCounts camera_counts(double upload_mbps) {
    return CameraCounts{camera_count(upload_mbps, CLOUD_MBPS_PER_CAMERA),
                        camera_count(upload_mbps, EDGE_MBPS_PER_CAMERA)};
}

CameraCapacity camera_capacity_text(double upload_mbps) {
    const CameraCounts counts = camera_counts(upload_mbps);
    return CameraCapacity{format_fixed(counts.cloud, 0), format_fixed(counts.edge, 0)};
}

}  // namespace site_assessment
