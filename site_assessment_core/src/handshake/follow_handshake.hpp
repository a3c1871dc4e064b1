#pragma once

// Goes on with the tunnel's handshake past the probe's first reply, on the
// probe's own socket, until the gateway's first TLS reply or the step's limit.

#include <cstdint>
#include <span>

#include "handshake/handshake_exchange.hpp"
#include "probe/socket.hpp"

namespace site_assessment {

// `reply` is what the probe's single receive returned (over TCP with its
// length prefix). Not tried unless it is a gateway's plain reset for `probe`.
// Socket errors end the step (a reset connection is what cutting filters
// send); a stop throws AssessmentStopped.
HandshakeSummary follow_handshake(Socket& socket, bool datagram, int family,
                                  std::span<const std::uint8_t> probe,
                                  std::span<const std::uint8_t> reply);

}  // namespace site_assessment
