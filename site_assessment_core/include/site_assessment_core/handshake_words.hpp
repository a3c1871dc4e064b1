#pragma once

#include <array>
#include <string_view>

namespace site_assessment {

// Statuses of a port whose first exchange passed while the handshake after
// it did not: it cannot carry a tunnel, so its suite fails.
inline constexpr std::string_view HANDSHAKE_BLOCKED = "handshake-blocked";
inline constexpr std::string_view LARGE_PACKETS_LOST = "large-packets-lost";

// HandshakeStep::outcome.
inline constexpr std::string_view HANDSHAKE_TLS_ANSWERED = "tls-answered";
inline constexpr std::string_view HANDSHAKE_CUT = "cut";
inline constexpr std::string_view HANDSHAKE_LARGE_PACKETS_LOST = "large-packets-lost";
inline constexpr std::string_view HANDSHAKE_NOT_TRIED = "not-tried";
inline constexpr std::array<std::string_view, 4> HANDSHAKE_OUTCOMES{
    HANDSHAKE_TLS_ANSWERED, HANDSHAKE_CUT, HANDSHAKE_LARGE_PACKETS_LOST, HANDSHAKE_NOT_TRIED};

}  // namespace site_assessment
