/*
 * Turns one window's loss counters into a share from 0 to 1.
 */
#include "speedtest/client/loss_figure.hpp"

#include <algorithm>

namespace site_assessment {

std::optional<LossFigure> loss_figure(const LossCounters& window, const std::string& method) {
    if (window.counted == 0) {
        return std::nullopt;
    }
    // Caps only the share: 12 lossy of 10 counted gives 1.0, with 12 still passed on.
    const std::uint64_t lossy = std::min(window.lossy, window.counted);
    return LossFigure{static_cast<double>(lossy) / static_cast<double>(window.counted),
                      window.counted, window.lossy, method};
}

}  // namespace site_assessment
