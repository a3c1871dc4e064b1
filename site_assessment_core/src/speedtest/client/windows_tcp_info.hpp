#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "speedtest/client/send_counters.hpp"

namespace site_assessment {

// The bytes that Windows' SIO_TCP_INFO returns (TCP_INFO_v0, 88 bytes), read
// field by field so that any system can check the reading against recorded
// answers. Nothing when the answer is shorter.
std::optional<SendCounters> send_counters_from_tcp_info_v0(std::span<const std::byte> answer);

inline constexpr std::size_t TCP_INFO_V0_SIZE = 88;
inline constexpr std::size_t TCP_INFO_V0_BYTES_IN_FLIGHT = 28;
inline constexpr std::size_t TCP_INFO_V0_BYTES_OUT = 48;
inline constexpr std::size_t TCP_INFO_V0_BYTES_RETRANS = 68;

}  // namespace site_assessment
