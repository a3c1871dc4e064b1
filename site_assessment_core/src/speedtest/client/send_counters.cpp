#include "speedtest/client/send_counters.hpp"

#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstddef>
#endif

namespace site_assessment {

#ifdef __linux__

std::optional<SendCounters> send_counters(curl_socket_t socket) {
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
    SendCounters counters{info.tcpi_bytes_acked +
                          std::uint64_t{info.tcpi_sacked} * info.tcpi_snd_mss};
    // Bytes where the kernel counts them (4.19 and later): segments differ in
    // size, and a retransmission may join several.
    if (length >= offsetof(tcp_info, tcpi_bytes_retrans) + sizeof info.tcpi_bytes_retrans) {
        counters.retransmitted = LossCounters{info.tcpi_bytes_sent, info.tcpi_bytes_retrans};
    } else if (length >= offsetof(tcp_info, tcpi_segs_out) + sizeof info.tcpi_segs_out) {
        counters.retransmitted = LossCounters{info.tcpi_segs_out, info.tcpi_total_retrans};
        counters.unit = SentUnit::segments;
    }
    return counters;
}

#else

std::optional<SendCounters> send_counters(curl_socket_t) { return std::nullopt; }

#endif

}  // namespace site_assessment
