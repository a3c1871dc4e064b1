// TCP_INFO_v0 is declared for Windows 10 1703 and later.
#define NTDDI_VERSION 0x0A000003

#include <winsock2.h>
// After winsock2.h, which declares what it uses.
#include <mstcpip.h>

#include "speedtest/client/acknowledged_bytes.hpp"

namespace site_assessment {

std::optional<std::uint64_t> acknowledged_bytes(curl_socket_t socket) {
    DWORD version = 0;
    TCP_INFO_v0 info{};
    DWORD returned = 0;
    if (WSAIoctl(socket, SIO_TCP_INFO, &version, sizeof version, &info, sizeof info, &returned,
                 nullptr, nullptr) != 0 ||
        returned < sizeof info) {
        return std::nullopt;
    }
    // Sent less what still waits for its acknowledgement; retransmissions
    // count in BytesOut once more, so they come off too.
    const std::uint64_t unacknowledged = std::uint64_t{info.BytesInFlight} + info.BytesRetrans;
    return info.BytesOut > unacknowledged ? info.BytesOut - unacknowledged : 0;
}

}  // namespace site_assessment
