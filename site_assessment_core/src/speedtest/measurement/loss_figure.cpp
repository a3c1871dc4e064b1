/*
 * Turns one window's counters into a loss share from 0 to 1, taken directly from what was sent
 * again or estimated from out-of-order arrivals; a window that counted nothing gives no figure.
 */
#include "speedtest/measurement/loss_figure.hpp"

#include <algorithm>
#include <cmath>

namespace site_assessment {

std::optional<LossFigure> sent_loss(const LossCounters& window, SentUnit unit) {
    if (window.counted == 0) {
        return std::nullopt;
    }
    const std::uint64_t lossy = std::min(window.lossy, window.counted);
    return LossFigure{static_cast<double>(lossy) / static_cast<double>(window.counted),
                      window.counted, window.lossy,
                      unit == SentUnit::bytes ? "retransmitted bytes" : "retransmitted segments"};
}

std::optional<LossFigure> arrival_loss(const LossCounters& window, double segments_per_round_trip) {
    if (window.counted == 0) {
        return std::nullopt;
    }
    const double counted = static_cast<double>(window.counted);
    // Every segment out of order would mean every segment lost: the last one
    // at least came in order.
    const double out_of_order =
        std::min(static_cast<double>(window.lossy) / counted, 1.0 - 1.0 / counted);
    const double per_round_trip = std::max(segments_per_round_trip, 1.0);
    // Solves out_of_order = 1 - (1 - loss)^n for loss, n being the segments per round trip: 10 of
    // 100 out of order with n = 2 give 1 - 0.9^0.5, about 0.051.
    return LossFigure{1.0 - std::pow(1.0 - out_of_order, 1.0 / per_round_trip), window.counted,
                      window.lossy, "out-of-order segments", per_round_trip};
}

}  // namespace site_assessment
