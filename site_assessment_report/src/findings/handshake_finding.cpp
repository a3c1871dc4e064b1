/*
 * Turns two handshake statuses into error findings: a handshake stopped after the gateway's first
 * answer, and one whose small packets passed while the large ones were lost. The names of ports
 * and gateway come ready from the caller, and each status has its own advice for the site's IT.
 */
#include "findings/handshake_finding.hpp"

namespace site_assessment {

namespace {

// Where the large packets were lost, as the step saw it.
std::string lost_where(const HandshakeStep& step, const std::string& size) {
    // Only INBOUND and BOTH are tested; a step with any other value reads as loss on the way from
    // this computer to the gateway.
    if (step.lost_direction == lost_direction::INBOUND) {
        return "the gateway's packets of about " + size + " did not reach this computer";
    }
    if (step.lost_direction == lost_direction::BOTH) {
        return "packets of about " + size + " were lost both ways";
    }
    return "packets of about " + size + " from this computer did not reach the gateway";
}

}  // namespace

std::optional<Finding> handshake_finding(Check check, const TestResult& first,
                                         const PortsAndGateway& words) {
    // The status alone is enough for this text, so the handshake step is not read.
    if (first.status == probe_status::HANDSHAKE_BLOCKED) {
        return Finding{check, Severity::error,
                       words.ports + " to " + words.gateway +
                           ": the gateway answered the first handshake packet, but the "
                           "handshake was stopped after it. A firewall that recognises VPN "
                           "traffic does this; the cameras' tunnel cannot come up.",
                       "Ask the site's IT to allow the tunnel by application (OpenVPN) to " +
                           words.destination + ", or to exempt " + words.destination +
                           " from application control."};
    }
    // The status is not enough here: the text needs the packet size and the direction from the
    // step. Without a step there is no finding, and the dereferences below depend on this test.
    if (first.status == probe_status::LARGE_PACKETS_LOST && first.handshake) {
        // Built once so that the finding and its next step name the same size, such as "1400
        // bytes".
        const std::string size = std::to_string(first.handshake->large_packet_bytes) + " bytes";
        return Finding{check, Severity::error,
                       words.ports + " to " + words.gateway +
                           ": the handshake got through in small packets, but " +
                           lost_where(*first.handshake, size) +
                           ". The cameras' tunnel sends its certificates and its video in "
                           "packets that large: it would not come up, or it would stall.",
                       "Ask the site's IT to check the path MTU to " + words.destination +
                           " and the PPPoE or mobile link's settings (MTU, MSS clamping), so "
                           "that packets of " +
                           size + " pass."};
    }
    return std::nullopt;
}

}  // namespace site_assessment
