#pragma once

#include <optional>
#include <string>

#include "site_assessment_core/records.hpp"
#include "site_assessment_report/findings.hpp"

namespace site_assessment {

// Above these shares of lost packets camera video stutters and the tunnel's
// own connection slows down: a warning, and above the second an error.
inline constexpr double LOSS_WARNING_RATIO = 0.005;
inline constexpr double LOSS_ERROR_RATIO = 0.02;

// A full queue drops packets too, and a sender that probes for the rate
// fills it on purpose: a direction's loss counts as the link's own only while
// its latency under load stays within this much of the idle ping (whichever
// is more), since a queue that overflows has first grown.
inline constexpr double QUEUE_MARGIN_MS = 10.0;
inline constexpr double QUEUE_MARGIN_SHARE = 0.25;

// Whether a direction's latency under load rose past the margin over the
// idle ping; false when either is unknown.
bool queue_filled(std::optional<double> idle_ms, std::optional<double> loaded_ms);

// "1.20 %": a loss ratio as a percentage with two decimals.
std::string loss_percent_text(double ratio);

// Both directions' loss, download first: "0.05 % down · 1.20 % up", "--"
// for one not counted, " (queue full)" after one whose queue had filled;
// "--" alone when neither was counted.
std::string loss_text(const SpeedResults& speed);

// How the figures were counted, in words: "down: gaps in what arrived, up:
// segments sent again"; empty when neither was counted.
std::string loss_method_text(const SpeedResults& speed);

// One direction's loss for its card: "loss 1.20 %"; empty when not counted.
std::string loss_detail(const std::optional<LossFigure>& loss);

// A warning (an error above LOSS_ERROR_RATIO) when a direction lost more than
// LOSS_WARNING_RATIO of its packets while its queue had not filled; nothing
// otherwise. likely_place names where to look first.
std::optional<Finding> loss_finding(const SpeedResults& speed, const std::string& likely_place =
                                                                   "the line, the Wi-Fi "
                                                                   "and the router");

}  // namespace site_assessment
