/*
 * Compares the rounded camera estimate with the whole cameras that the measured upload carries,
 * for cloud and for edge recording, and keeps the kinds where the estimate is higher. One warning
 * is then built from the kept kinds, with the estimates and the carried counts listed in the same
 * order.
 */
#include "findings/camera_rounding.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/presentation.hpp"

namespace site_assessment {

namespace {

struct RoundedUp {
    double estimate;
    double carried;
    double mbps_per_camera;
    const char* recording;
};

// Whole cameras that fit the upload, never more than it carries.
double cameras_carried(double upload_mbps, double mbps_per_camera) {
    // Rounds down, since part of a camera's rate carries no camera: 2.96 Mbps at 1 Mbps each gives
    // 2. A quotient that is negative or not a number fails the test below and gives 0.
    const double cameras = std::floor(upload_mbps / mbps_per_camera);
    return cameras > 0 ? cameras : 0.0;
}

std::string cameras_text(double count) {
    return format_fixed(count, 0) + (count == 1.0 ? " camera" : " cameras");
}

// The upload as the speed figures show it, unless that one-decimal figure
// would carry another number of cameras than the measured one ("2.96 Mbps").
std::string upload_text(double upload_mbps, const std::vector<RoundedUp>& rounded) {
    const double shown = round_to_decimals(upload_mbps, 1);
    for (const RoundedUp& kind : rounded) {
        // Both sides are whole numbers from the same function, so comparing them exactly works. At
        // 1 Mbps a camera, 2.96 Mbps would show as 3.0 and seem to carry 3 cameras, not 2, so the
        // text keeps two decimals.
        if (cameras_carried(shown, kind.mbps_per_camera) != kind.carried) {
            return format_fixed(upload_mbps, 2) + " Mbps";
        }
    }
    return rate_text(upload_mbps);
}

}  // namespace

std::optional<Finding> camera_rounding_finding(const SpeedResults& speed) {
    const double upload = speed.upload_mbps_raw;
    const CameraCounts estimate = camera_counts(upload);
    std::vector<RoundedUp> rounded;
    for (const RoundedUp kind :
         {RoundedUp{estimate.cloud, cameras_carried(upload, CLOUD_MBPS_PER_CAMERA),
                    CLOUD_MBPS_PER_CAMERA, "cloud recording"},
          RoundedUp{estimate.edge, cameras_carried(upload, EDGE_MBPS_PER_CAMERA),
                    EDGE_MBPS_PER_CAMERA, "edge recording"}}) {
        if (kind.estimate > kind.carried) {
            rounded.push_back(kind);
        }
    }
    if (rounded.empty()) {
        return std::nullopt;
    }
    std::string estimates;
    std::string carried;
    for (std::size_t i = 0; i < rounded.size(); ++i) {
        const RoundedUp& kind = rounded[i];
        const std::string separator = i == 0 ? "" : " and ";
        // Only the first estimate carries the word "cameras", so two kinds read as "3 cameras with
        // cloud recording and 6 with edge recording".
        estimates += separator +
                     (i == 0 ? cameras_text(kind.estimate) : format_fixed(kind.estimate, 0)) +
                     " with " + kind.recording;
        carried += separator + format_fixed(kind.carried, 0) + " at " +
                   rate_text(kind.mbps_per_camera) + " each";
    }
    return Finding{Check::speed_test, Severity::warning,
                   "The estimate of " + estimates + " is rounded up; " +
                       upload_text(upload, rounded) + " carries " + carried + ".",
                   "Plan for the lower number: the estimate rounds to the nearest camera, and "
                   "each camera needs its full rate."};
}

}  // namespace site_assessment
