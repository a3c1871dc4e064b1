#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace site_assessment {

using Bytes = std::vector<std::uint8_t>;

inline constexpr int OPENVPN_OPCODE_CONTROL_V1 = 4;
inline constexpr int OPENVPN_OPCODE_ACK_V1 = 5;
inline constexpr int OPENVPN_OPCODE_HARD_RESET_CLIENT_V2 = 7;
inline constexpr int OPENVPN_OPCODE_HARD_RESET_SERVER_V2 = 8;

// The 18-byte client hard-reset packet with a fresh random session id.
// Throws std::system_error when the system's random source fails.
Bytes build_openvpn_reset_packet();

// Prefixes the payload with its length as a 16-bit big-endian integer.
// Throws std::length_error for payloads longer than 65,535 bytes.
Bytes wrap_openvpn_tcp_packet(std::span<const std::uint8_t> payload);

// Classifies the bytes of one receive: "ack", "server-reset", "control",
// "opcode-N", "short-response" (TCP) or "empty-response" (UDP).
std::string parse_openvpn_response(std::span<const std::uint8_t> payload, bool tcp_mode);

bool is_expected_openvpn_response(std::string_view response_kind);

}  // namespace site_assessment
