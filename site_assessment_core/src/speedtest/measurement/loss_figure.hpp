#pragma once

#include <optional>

#include "site_assessment_core/records.hpp"
#include "speedtest/measurement/loss_tally.hpp"

namespace site_assessment {

enum class SentUnit { bytes, segments };

// The sender's view: what it sent again is what the path lost (a spurious
// retransmission counts too). Nothing when nothing was sent.
std::optional<LossFigure> sent_loss(const LossCounters& window, SentUnit unit);

// The receiver's view. A lost segment holds back the segments of the next
// round trip, which arrive out of order until it is sent again: with a
// loss p per segment and w segments per round trip, a segment arrives out of
// order with probability 1 - (1 - p)^w, which is solved for p. It fits
// losses that come one by one; reordering on the path reads as loss, and a
// burst of losses in one round trip as one. Nothing when nothing arrived.
std::optional<LossFigure> arrival_loss(const LossCounters& window, double segments_per_round_trip);

}  // namespace site_assessment
