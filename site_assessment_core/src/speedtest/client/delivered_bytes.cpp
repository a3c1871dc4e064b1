/*
 * Keeps a running total of upload bytes that TCP saw acknowledged, over the sockets of the watched
 * handles. libcurl's callbacks add a socket to the map as it opens and take it out as it closes.
 * update() adds what each socket gained since its last reading, and returns the caller's own
 * figure until a socket has yielded counters.
 */
#include "speedtest/client/delivered_bytes.hpp"

#include "platform/sockets.hpp"
#include "speedtest/client/https_request.hpp"
#include "speedtest/client/send_counters.hpp"

namespace site_assessment {

void DeliveredBytes::watch(CURL* handle) {
    set_option(handle, CURLOPT_SOCKOPTFUNCTION, &DeliveredBytes::on_socket_open);
    set_option(handle, CURLOPT_SOCKOPTDATA, this);
    set_option(handle, CURLOPT_CLOSESOCKETFUNCTION, &DeliveredBytes::on_socket_close);
    set_option(handle, CURLOPT_CLOSESOCKETDATA, this);
}

int DeliveredBytes::on_socket_open(void* self, curl_socket_t socket, curlsocktype /*purpose*/) {
    static_cast<DeliveredBytes*>(self)->last_acked_by_socket_[socket] = 0;
    return CURL_SOCKOPT_OK;
}

int DeliveredBytes::on_socket_close(void* self, curl_socket_t socket) {
    auto& delivered = *static_cast<DeliveredBytes*>(self);
    const auto found = delivered.last_acked_by_socket_.find(socket);
    if (found != delivered.last_acked_by_socket_.end()) {
        delivered.count(socket, found->second);  // its last acknowledgements still count
        delivered.last_acked_by_socket_.erase(found);
        // The system may reuse the number for a later connection, which must not be taken for this
        // one.
        delivered.retransmissions_.forget(static_cast<std::uint64_t>(socket));
    }
    return close_socket(socket);
}

void DeliveredBytes::count(curl_socket_t socket, std::uint64_t& last_acked) {
    const auto counters = send_counters(socket);
    if (!counters) {
        return;
    }
    counts_acknowledgements_ = true;
    // Only growth past the highest reading counts: readings of 1000, 990 and 1200 add 1000, 0 and
    // 200.
    if (counters->acknowledged > last_acked) {
        total_ += counters->acknowledged - last_acked;
        last_acked = counters->acknowledged;
    }
    if (counters->retransmitted) {
        retransmissions_.update(static_cast<std::uint64_t>(socket), *counters->retransmitted);
        method_ = counters->method;
    }
}

std::uint64_t DeliveredBytes::update(std::uint64_t handed_over) {
    for (auto& [socket, last_acked] : last_acked_by_socket_) {
        count(socket, last_acked);
    }
    return counts_acknowledgements_ ? total_ : handed_over;
}

}  // namespace site_assessment
