#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "speedtest/client/receive_counters.hpp"

namespace site_assessment {

// Download bytes that have reached the sockets but not the program: unread in
// sequence, or held behind a lost segment until it is sent again. Early in a
// phase, when each connection's start costs a few losses, several megabytes
// can wait behind such gaps for a second or more, and then reach the program
// all at once: a count of what was read alone would put them into the wrong
// seconds and read a few seconds' rate several per cent high.
class WaitingBytes {
  public:
    using Reading = std::pair<curl_socket_t, ReceiveCounters>;

    // The bytes waiting now, over the sockets read; a socket no longer read
    // is forgotten, one whose counters fell is taken for a new connection.
    std::uint64_t update(const std::vector<Reading>& readings);
    // Gaps that opened over every socket read so far: segments arrived out of
    // order where none waited before. A gap is a lost segment, or several
    // lost close together, which it counts once; where the system does not
    // count out-of-order segments it counts none.
    std::uint64_t gaps_opened() const { return gaps_opened_; }

  private:
    struct Socket {
        ReceiveCounters last;
        // Bytes of the segments that arrived ahead of a gap and have not been passed
        // by the in-sequence count since: what waits behind the gap.
        std::uint64_t behind_gaps = 0;
    };
    std::map<curl_socket_t, Socket> sockets_;
    std::uint64_t gaps_opened_ = 0;
};

// What the system tells of each socket (nothing of those it tells nothing).
std::vector<WaitingBytes::Reading> read_receive_counters(const std::vector<curl_waitfd>& sockets);

}  // namespace site_assessment
