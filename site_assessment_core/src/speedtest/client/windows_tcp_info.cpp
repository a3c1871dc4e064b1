#include "speedtest/client/windows_tcp_info.hpp"

namespace site_assessment {

namespace {

// Windows stores its counters little-endian.
std::uint64_t little_endian(std::span<const std::byte> answer, std::size_t offset,
                            std::size_t size) {
    std::uint64_t value = 0;
    for (std::size_t i = size; i-- > 0;) {
        value = (value << 8) | std::to_integer<std::uint64_t>(answer[offset + i]);
    }
    return value;
}

}  // namespace

std::optional<SendCounters> send_counters_from_tcp_info_v0(std::span<const std::byte> answer) {
    if (answer.size() < TCP_INFO_V0_SIZE) {
        return std::nullopt;
    }
    const std::uint64_t out = little_endian(answer, TCP_INFO_V0_BYTES_OUT, 8);
    const std::uint64_t retransmitted = little_endian(answer, TCP_INFO_V0_BYTES_RETRANS, 4);
    // Sent less what still waits for its acknowledgement; retransmissions
    // count in BytesOut once more, so they come off too.
    const std::uint64_t unacknowledged =
        little_endian(answer, TCP_INFO_V0_BYTES_IN_FLIGHT, 4) + retransmitted;
    return SendCounters{out > unacknowledged ? out - unacknowledged : 0,
                        LossCounters{out, retransmitted}, RETRANSMITTED_BYTES};
}

}  // namespace site_assessment
