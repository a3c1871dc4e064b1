/*
 * Reads the speed test's packet loss and words it as a short figure, a note on the method and a
 * finding. directions() pairs each direction's loss with its latency under load, so that the loops
 * treat download and upload alike. Loss that came with a full queue is marked as such in the
 * figure and left out of the finding, because the test's own load explains it.
 */
#include "site_assessment_report/loss_reading.hpp"

#include <algorithm>
#include <vector>

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

namespace {

struct Direction {
    const char* name;  // "download", "upload"
    const char* short_name;
    // Refers into the SpeedResults given to directions(), so a Direction must not outlive them.
    const std::optional<LossFigure>& loss;
    std::optional<double> loaded_ms;
};

std::vector<Direction> directions(const SpeedResults& speed) {
    return {{"download", "down", speed.download_loss, speed.download_latency_ms},
            {"upload", "up", speed.upload_loss, speed.upload_latency_ms}};
}

bool from_full_queue(const SpeedResults& speed, const Direction& direction) {
    return queue_filled(speed.ping_ms_raw, direction.loaded_ms);
}

// What the counts are, in words.
std::string counted_as(const LossFigure& loss) {
    if (loss.method == "gaps in arrival") {
        return "gaps in what arrived";
    }
    // Any method other than the two compared here is described as bytes.
    return loss.method == "retransmitted segments" ? "segments sent again" : "bytes sent again";
}

}  // namespace

bool queue_filled(std::optional<double> idle_ms, std::optional<double> loaded_ms) {
    // Without both latencies a full queue cannot be shown, so the answer is false and loss_finding
    // counts the loss against the link.
    if (!idle_ms || !loaded_ms) {
        return false;
    }
    // The larger margin applies: the fixed one keeps small jitter on a very low idle latency from
    // counting, and the share grows with a slow link's idle latency.
    return *loaded_ms > *idle_ms + std::max(QUEUE_MARGIN_MS, *idle_ms * QUEUE_MARGIN_SHARE);
}

// Takes a ratio, not a percentage: 0.0123 becomes "1.23 %".
std::string loss_percent_text(double ratio) { return format_fixed(ratio * 100, 2) + " %"; }

std::string loss_text(const SpeedResults& speed) {
    if (!speed.download_loss && !speed.upload_loss) {
        return "--";
    }
    std::string text;
    for (const Direction& direction : directions(speed)) {
        text += text.empty() ? "" : " \u00b7 ";
        if (!direction.loss) {
            text += std::string("-- ") + direction.short_name;
            continue;
        }
        text += loss_percent_text(direction.loss->ratio) + " " + direction.short_name;
        if (direction.loss->ratio > 0 && from_full_queue(speed, direction)) {
            text += " (queue full)";
        }
    }
    return text;
}

std::string loss_method_text(const SpeedResults& speed) {
    std::string text;
    for (const Direction& direction : directions(speed)) {
        if (direction.loss) {
            text += (text.empty() ? "" : ", ") + std::string(direction.short_name) + ": " +
                    counted_as(*direction.loss);
        }
    }
    return text;
}

std::string loss_detail(const std::optional<LossFigure>& loss) {
    return loss ? "loss " + loss_percent_text(loss->ratio) : "";
}

std::optional<Finding> loss_finding(const SpeedResults& speed, const std::string& likely_place) {
    std::string lossy;
    double worst = 0;
    bool latency_known = true;
    for (const Direction& direction : directions(speed)) {
        // A loss exactly at the warning ratio is still accepted; only one above it is reported.
        if (!direction.loss || direction.loss->ratio <= LOSS_WARNING_RATIO ||
            from_full_queue(speed, direction)) {
            continue;
        }
        lossy += (lossy.empty() ? "" : " and ") + loss_percent_text(direction.loss->ratio) +
                 " of the " + direction.name + " (" + counted_as(*direction.loss) + ")";
        worst = std::max(worst, direction.loss->ratio);
        // queue_filled also says false when a latency is missing, so the claim that latency stayed
        // near idle needs both readings for each direction reported.
        latency_known = latency_known && speed.ping_ms_raw && direction.loaded_ms;
    }
    if (lossy.empty()) {
        return std::nullopt;
    }
    return Finding{
        Check::speed_test, worst > LOSS_ERROR_RATIO ? Severity::error : Severity::warning,
        "The link lost packets during the speed test: " + lossy +
            (latency_known ? ", while the latency stayed near idle" : "") +
            ". Camera video stutters on such a link and the tunnel's throughput "
            "falls; the camera estimate holds for many streams together, not for "
            "one camera's stream.",
        "Ask for the link to be checked: " + likely_place + "; then run the assessment again."};
}

}  // namespace site_assessment
