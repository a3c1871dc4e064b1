// TCP_INFO_v0 is declared for Windows 10 1703 and later.
#define NTDDI_VERSION 0x0A000003

#include <winsock2.h>
// After winsock2.h, which declares what it uses.
#include <mstcpip.h>

#include <algorithm>
#include <cstddef>
#include <span>

#include "speedtest/client/send_counters.hpp"
#include "speedtest/client/windows_tcp_info.hpp"

namespace site_assessment {

// The parser reads at fixed offsets, so a struct laid out differently must stop the build rather
// than yield wrong counts.
static_assert(sizeof(TCP_INFO_v0) == TCP_INFO_V0_SIZE);
static_assert(offsetof(TCP_INFO_v0, BytesInFlight) == TCP_INFO_V0_BYTES_IN_FLIGHT);
static_assert(offsetof(TCP_INFO_v0, BytesOut) == TCP_INFO_V0_BYTES_OUT);
static_assert(offsetof(TCP_INFO_v0, BytesRetrans) == TCP_INFO_V0_BYTES_RETRANS);

std::optional<SendCounters> send_counters(curl_socket_t socket) {
    // The input to SIO_TCP_INFO is the struct version wanted; 0 selects TCP_INFO_v0.
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                 nullptr, nullptr) != 0) {
        return std::nullopt;
    }
    // Passes on only the bytes written, so a short answer fails the parser's size check instead of
    // having its zeroed rest read as counts.
    return send_counters_from_tcp_info_v0(
        std::as_bytes(std::span(&info, 1)).first(std::min<std::size_t>(returned, sizeof info)));
}

}  // namespace site_assessment
