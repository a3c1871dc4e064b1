/*
 * Gives Windows the same sockets_of(): it walks the read and write lists that libcurl fills and
 * merges them into one list of sockets with their events.
 */
#include <winsock2.h>

#include <algorithm>

#include "speedtest/client/multi_sockets.hpp"

namespace site_assessment {

// Windows' fd_set is a list of sockets, not a bit per descriptor number.
std::vector<curl_waitfd> sockets_of(CURLM* multi) {
    fd_set read_set;
    fd_set write_set;
    fd_set error_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    int highest = -1;
    std::vector<curl_waitfd> sockets;
    if (curl_multi_fdset(multi, &read_set, &write_set, &error_set, &highest) != CURLM_OK) {
        return sockets;
    }
    const auto add = [&](const fd_set& set, short events) {
        for (u_int i = 0; i < set.fd_count; ++i) {
            // A socket can be in both lists. The read pass adds it with CURL_WAIT_POLLIN, and the
            // write pass then finds that entry and adds CURL_WAIT_POLLOUT to it, so no socket is
            // listed twice.
            const auto found =
                std::find_if(sockets.begin(), sockets.end(),
                             [&](const curl_waitfd& each) { return each.fd == set.fd_array[i]; });
            if (found != sockets.end()) {
                found->events |= events;
            } else {
                sockets.push_back(curl_waitfd{set.fd_array[i], events, 0});
            }
        }
    };
    add(read_set, CURL_WAIT_POLLIN);
    add(write_set, CURL_WAIT_POLLOUT);
    return sockets;
}

}  // namespace site_assessment
