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
    // A probe sent again when the acknowledgements pause (tail loss probe)
    // is often not needed: on a clean link such probes alone read 0.1-0.3 %.
    // The peer reports each segment it got twice (DSACK, kernel 4.20 and
    // later), and those were no loss. Older kernels count bytes sent again.
    const auto has = [length](std::size_t offset, std::size_t size) {
        return length >= offset + size;
    };
    if (has(offsetof(tcp_info, tcpi_dsack_dups), sizeof info.tcpi_dsack_dups)) {
        const std::uint64_t needed = info.tcpi_total_retrans > info.tcpi_dsack_dups
                                         ? info.tcpi_total_retrans - info.tcpi_dsack_dups
                                         : 0;
        counters.retransmitted = LossCounters{info.tcpi_data_segs_out, needed};
        counters.method = RETRANSMITTED_SEGMENTS;
    } else if (has(offsetof(tcp_info, tcpi_bytes_retrans), sizeof info.tcpi_bytes_retrans)) {
        counters.retransmitted = LossCounters{info.tcpi_bytes_sent, info.tcpi_bytes_retrans};
    }
    return counters;
}

#else

std::optional<SendCounters> send_counters(curl_socket_t) { return std::nullopt; }

#endif

}  // namespace site_assessment
