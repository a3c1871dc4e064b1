#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>

#include "speedtest/client/loss_figure.hpp"
#include "speedtest/client/loss_tally.hpp"

namespace site_assessment {

// What a TCP socket has counted of what it sent.
struct SendCounters {
    // Sent bytes the peer has acknowledged, those it acknowledged selectively
    // (SACK) included where the system tells. The count may fall back a little
    // when a partly filled segment is acknowledged in full.
    std::uint64_t acknowledged = 0;
    // Sent in all (retransmissions included) and sent again, counted as
    // `method` says; nothing where the system does not count retransmissions.
    std::optional<LossCounters> retransmitted{};
    const char* method = RETRANSMITTED_BYTES;
};

// Nothing where the system does not tell (Linux: TCP_INFO; Windows:
// SIO_TCP_INFO, which Windows 10 1703 brought and Wine lacks).
std::optional<SendCounters> send_counters(curl_socket_t socket);

}  // namespace site_assessment
