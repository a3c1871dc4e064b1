#pragma once

#include <optional>
#include <string>

#include "site_assessment_core/records.hpp"
#include "speedtest/client/loss_tally.hpp"

namespace site_assessment {

// What the counts of a loss figure are.
inline constexpr const char* RETRANSMITTED_SEGMENTS = "retransmitted segments";
inline constexpr const char* RETRANSMITTED_BYTES = "retransmitted bytes";
inline constexpr const char* GAPS_IN_ARRIVAL = "gaps in arrival";

// The share of the window's counts that showed a loss, never above all of
// them; nothing when nothing was counted, which is no figure rather than 0.
std::optional<LossFigure> loss_figure(const LossCounters& window, const std::string& method);

}  // namespace site_assessment
