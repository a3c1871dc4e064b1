#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <optional>

namespace site_assessment {

// What a TCP socket has received so far, as the system counts it.
struct ReceiveCounters {
    std::uint64_t in_sequence = 0;            // bytes up to the first gap
    std::uint64_t out_of_order_segments = 0;  // segments that arrived ahead of a gap, all told
    std::uint64_t segment_size = 0;           // the peer's segments, as this end sees them
    std::uint64_t unread = 0;                 // in sequence, not yet read by the program
    std::uint64_t data_segments = 0;          // segments with data that arrived, all told
    bool counts_out_of_order = false;         // the system counts them at all
};

// Nothing where the system does not tell (only Linux does: TCP_INFO, whose
// count of out-of-order segments came with kernel 5.4; older ones report none
// and leave counts_out_of_order false).
std::optional<ReceiveCounters> receive_counters(curl_socket_t socket);

}  // namespace site_assessment
