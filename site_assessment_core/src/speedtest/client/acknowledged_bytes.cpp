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
    // Segments the peer acknowledged selectively (SACK) have arrived too: after
    // a loss they wait for the lost one to be sent again, and counting them only
    // then would hold a link's bytes back for a round trip or more and then
    // release them at once. Early in a phase that swings a few seconds' rate
    // by several per cent.
    return info.tcpi_bytes_acked + std::uint64_t{info.tcpi_sacked} * info.tcpi_snd_mss;
}

#else

std::optional<std::uint64_t> acknowledged_bytes(curl_socket_t) { return std::nullopt; }

#endif

}  // namespace site_assessment
