#pragma once

// Packets of the tunnel's control channel without tls-auth or tls-crypt:
// opcode and key id, the sender's session id, an acknowledgement block, the
// packet's own message id (all but ACK_V1) and its payload.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {

using SessionId = std::array<std::uint8_t, 8>;

// The most message ids one packet acknowledges: OpenVPN's own limit for ACK_V1.
inline constexpr std::size_t MAX_ACKS_PER_PACKET = 8;
// The largest control packet the tunnel sends, IP and transport headers
// included; longer datagrams are not control packets of a gateway.
inline constexpr std::size_t MAX_CONTROL_PACKET = 1250;

struct ControlPacket {
    int opcode = 0;
    SessionId session{};                        // the sender's
    std::vector<std::uint32_t> acks{};          // message ids acknowledged
    std::optional<SessionId> acked_session{};   // the receiver's, with acks
    std::optional<std::uint32_t> message_id{};  // absent in ACK_V1
    Bytes payload{};
};

// Reads one packet (without the TCP length prefix). Nothing when it is not a
// well-formed plain control packet: a key id other than 0, an opcode other than
// ACK_V1, CONTROL_V1 and HARD_RESET_SERVER_V2, more acknowledgements than
// MAX_ACKS_PER_PACKET, a truncated field, bytes after an ACK_V1, or more than
// MAX_CONTROL_PACKET bytes.
std::optional<ControlPacket> parse_control_packet(std::span<const std::uint8_t> bytes);

// The packet's bytes; acks must hold at most MAX_ACKS_PER_PACKET ids and come
// with acked_session (std::invalid_argument otherwise).
Bytes encode_control_packet(const ControlPacket& packet);

// The header bytes in front of a payload: opcode, session id, the ack block
// of `acks` ids and the message id.
std::size_t control_header_length(std::size_t acks);

// The session id of an 18-byte probe (bytes 1 to 8).
SessionId probe_session_id(std::span<const std::uint8_t> probe);

}  // namespace site_assessment
