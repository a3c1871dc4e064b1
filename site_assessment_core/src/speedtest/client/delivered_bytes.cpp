#include "speedtest/client/delivered_bytes.hpp"

#include <unistd.h>

#include "speedtest/client/https_request.hpp"

#ifdef __linux__
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#endif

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
    }
    return close(socket);
}

#ifdef __linux__

void DeliveredBytes::count(curl_socket_t socket, std::uint64_t& last_acked) {
    tcp_info info{};
    socklen_t length = sizeof info;
    if (getsockopt(socket, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 && info.tcpi_bytes_acked > last_acked) {
        total_ += info.tcpi_bytes_acked - last_acked;
        last_acked = info.tcpi_bytes_acked;
    }
}

std::uint64_t DeliveredBytes::update(std::uint64_t /*handed_over*/) {
    for (auto& [socket, last_acked] : last_acked_by_socket_) {
        count(socket, last_acked);
    }
    return total_;
}

#else

void DeliveredBytes::count(curl_socket_t, std::uint64_t&) {}

std::uint64_t DeliveredBytes::update(std::uint64_t handed_over) {
    total_ = handed_over;
    return total_;
}

#endif

}  // namespace site_assessment
