/*
 * Asks the kernel through TCP_INFO how many sent bytes the peer has acknowledged; a failed call,
 * or a system other than Linux, gives no value rather than zero.
 */
#include "speedtest/client/acknowledged_bytes.hpp"

#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

namespace site_assessment {

#ifdef __linux__

std::optional<std::uint64_t> acknowledged_bytes(curl_socket_t socket) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0) {
        return std::nullopt;
    }
    return info.tcpi_bytes_acked;
}

#else

std::optional<std::uint64_t> acknowledged_bytes(curl_socket_t) { return std::nullopt; }

#endif

}  // namespace site_assessment
