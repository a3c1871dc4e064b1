/*
 * Estimates the bytes waiting in sockets by comparing each reading with the one before.
 * read_receive_counters gathers the readings, and update turns them into a sum and keeps them for
 * the next call.
 */
#include "speedtest/client/waiting_bytes.hpp"

namespace site_assessment {

std::uint64_t WaitingBytes::update(const std::vector<Reading>& readings) {
    // Built afresh from this call's readings, so sockets missing from them drop out at the swap
    // below.
    std::map<curl_socket_t, Socket> now;
    std::uint64_t waiting = 0;
    for (const auto& [socket, counters] : readings) {
        Socket state{counters, 0};
        const auto known = sockets_.find(socket);
        // A first reading, or one with a fallen counter, skips this block and starts with nothing
        // behind gaps.
        if (known != sockets_.end() && counters.in_sequence >= known->second.last.in_sequence &&
            counters.out_of_order_segments >= known->second.last.out_of_order_segments) {
            const Socket& before = known->second;
            // Segments that came ahead of a gap join those waiting; whatever the
            // in-sequence count gained since has passed the gap and no longer waits.
            const std::uint64_t arrived_ahead =
                (counters.out_of_order_segments - before.last.out_of_order_segments) *
                counters.segment_size;
            // With 3000 bytes held, two segments of 1000 arriving ahead and 4000 passed, 1000
            // remain; passing 6000 leaves 0.
            const std::uint64_t passed = counters.in_sequence - before.last.in_sequence;
            const std::uint64_t held = before.behind_gaps + arrived_ahead;
            state.behind_gaps = held > passed ? held - passed : 0;
            // Further segments behind a gap still open do not count as another.
            if (arrived_ahead > 0 && before.behind_gaps == 0) {
                ++gaps_opened_;
            }
        }
        waiting += state.behind_gaps + counters.unread;
        now.emplace(socket, state);
    }
    sockets_ = std::move(now);
    return waiting;
}

std::vector<WaitingBytes::Reading> read_receive_counters(const std::vector<curl_waitfd>& sockets) {
    std::vector<WaitingBytes::Reading> readings;
    for (const curl_waitfd& socket : sockets) {
        // A socket skipped here is forgotten by the next update that gets these readings.
        if (const auto counters = receive_counters(socket.fd)) {
            readings.emplace_back(socket.fd, *counters);
        }
    }
    return readings;
}

}  // namespace site_assessment
