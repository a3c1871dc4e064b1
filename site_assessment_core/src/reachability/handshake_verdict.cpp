/*
 * Translates the summary of a handshake into the words and counts of a result record, and lowers
 * the result when the handshake failed after a good first reply. The step is recorded for every
 * outcome, but only a cut or lost large packets change the verdict. The status of the first
 * exchange can be told back from the lowered result.
 */
#include "reachability/handshake_verdict.hpp"

#include <string>

namespace site_assessment {

namespace {

// The default word stands after the switch, so a value outside the enumeration also reads as not
// tried.
std::string_view outcome_word(HandshakeOutcome outcome) {
    switch (outcome) {
        case HandshakeOutcome::tls_answered:
            return handshake_outcome::TLS_ANSWERED;
        case HandshakeOutcome::cut:
            return handshake_outcome::CUT;
        case HandshakeOutcome::large_packets_lost:
            return handshake_outcome::LARGE_PACKETS_LOST;
        case HandshakeOutcome::not_tried:
            break;
    }
    return handshake_outcome::NOT_TRIED;
}

// No lost direction gives an empty word.
std::string_view direction_word(LostDirection lost) {
    switch (lost) {
        case LostDirection::outbound:
            return lost_direction::OUTBOUND;
        case LostDirection::inbound:
            return lost_direction::INBOUND;
        case LostDirection::both:
            return lost_direction::BOTH;
        case LostDirection::none:
            break;
    }
    return "";
}

}  // namespace

HandshakeStep handshake_step(const HandshakeSummary& summary) {
    return {std::string(outcome_word(summary.outcome)), summary.packets_sent,
            summary.packets_received, std::string(direction_word(summary.lost)),
            static_cast<int>(summary.large_packet_bytes)};
}

// Takes the result by value, so the caller's copy keeps its first verdict unless it is replaced.
// The first reply must have passed: this is not checked, and both failure messages state it.
TestResult with_handshake(TestResult result, const HandshakeSummary& summary) {
    result.handshake = handshake_step(summary);
    const std::string counts = "sent=" + std::to_string(summary.packets_sent) +
                               " received=" + std::to_string(summary.packets_received);
    if (summary.outcome == HandshakeOutcome::cut) {
        result.status = probe_status::HANDSHAKE_BLOCKED;
        result.message = result.kind + " probe received server-reset, but the handshake was " +
                         "cut after the first exchange.";
    } else if (summary.outcome == HandshakeOutcome::large_packets_lost) {
        result.status = probe_status::LARGE_PACKETS_LOST;
        result.message = result.kind + " probe received server-reset, but large handshake " +
                         "packets were lost on the way.";
    } else {
        // The handshake passed or was not tried: status, message, ok and details stay those of the
        // first reply.
        return result;
    }
    result.ok = false;
    // Replaces the details of the first reply, for example with "sent=6 received=2".
    result.details = counts;
    return result;
}

// Undoes the status change of with_handshake, which is right only if that was applied to a
// reachable result. Otherwise the view points into result.status, so it must not outlive the
// result or a change of its status.
std::string_view first_exchange_status(const TestResult& result) {
    return result.status == probe_status::HANDSHAKE_BLOCKED ||
                   result.status == probe_status::LARGE_PACKETS_LOST
               ? probe_status::REACHABLE
               : std::string_view(result.status);
}

}  // namespace site_assessment
