/*
 * Reads the receive side of a TCP socket from the Linux kernel with two system calls; on other
 * systems the answer is always nothing.
 */
#include "speedtest/client/receive_counters.hpp"

#ifdef __linux__
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#endif

namespace site_assessment {

#ifdef __linux__

std::optional<ReceiveCounters> receive_counters(curl_socket_t socket) {
    tcp_info info{};  // fields an older kernel does not fill stay zero
    socklen_t length = sizeof info;
    int unread = 0;
    // Both calls must succeed, as the unread bytes come from the second alone.
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) != 0 ||
        ioctl(socket, SIOCINQ, &unread) != 0) {
        return std::nullopt;
    }
    // getsockopt sets length to what the kernel filled in, so the last value is true only if the
    // out-of-order count lies wholly within it.
    return ReceiveCounters{
        info.tcpi_bytes_received,
        info.tcpi_rcv_ooopack,
        info.tcpi_rcv_mss,
        static_cast<std::uint64_t>(unread > 0 ? unread : 0),
        info.tcpi_data_segs_in,
        length >= offsetof(tcp_info, tcpi_rcv_ooopack) + sizeof info.tcpi_rcv_ooopack};
}

#else

std::optional<ReceiveCounters> receive_counters(curl_socket_t) { return std::nullopt; }

#endif

}  // namespace site_assessment
