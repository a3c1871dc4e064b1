/*
 * Turns libcurl's select() sets into a list that wait_for_transfers() can take as extra sockets.
 */
#include "speedtest/client/multi_sockets.hpp"

#include <sys/select.h>

namespace site_assessment {

std::vector<curl_waitfd> sockets_of(CURLM* multi) {
    fd_set read_set;
    fd_set write_set;
    fd_set error_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    // Stays -1 when libcurl has no socket to show, and the loop below then does not run.
    int highest = -1;
    std::vector<curl_waitfd> sockets;
    if (curl_multi_fdset(multi, &read_set, &write_set, &error_set, &highest) != CURLM_OK) {
        return sockets;
    }
    for (int fd = 0; fd <= highest; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &read_set)) {
            events |= CURL_WAIT_POLLIN;
        }
        if (FD_ISSET(fd, &write_set)) {
            events |= CURL_WAIT_POLLOUT;
        }
        // A socket waiting both ways gets one entry with both flags; numbers in neither set are
        // skipped.
        if (events != 0) {
            sockets.push_back(curl_waitfd{fd, events, 0});
        }
    }
    return sockets;
}

}  // namespace site_assessment
