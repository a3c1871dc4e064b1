#include "loopback_peers.hpp"

#include <ws2tcpip.h>

#include <array>
#include <stdexcept>

#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment::testing {

namespace {

// Winsock starts with the first socket the product opens; the peers may come first.
void start_winsock() {
    // The static runs once even if threads race here, and a failed start is remembered, so later
    // calls throw as well. Winsock counts its starts, so another one elsewhere in the process does
    // no harm.
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    if (!started) {
        throw std::runtime_error("Winsock did not start");
    }
}

SOCKET bound_socket(int type, int& port) {
    start_winsock();
    const SOCKET s = ::socket(AF_INET, type, 0);
    sockaddr_in address{};
    // The port stays 0, which asks the system for any free one; getsockname then tells which it
    // chose.
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    if (s == INVALID_SOCKET ||
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("cannot bind a loopback socket");
    }
    port = ntohs(address.sin_port);
    return s;
}

// Waits a tenth of a second at most, so that the server sees stopping_ soon.
bool readable(SOCKET s) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(s, &set);
    timeval wait{0, 100'000};
    // Winsock ignores the first argument. A time-out gives 0 and a failure gives SOCKET_ERROR, so
    // both count as not readable.
    return ::select(0, &set, nullptr, nullptr, &wait) == 1;
}

const std::array<char, 14> SERVER_RESET = [] {
    std::array<char, 14> reply{};
    // The opcode sits in the upper five bits of the first byte and the key id, here 0, in the
    // lower three: opcode 8 would give 0x40.
    reply[0] = static_cast<char>(OPENVPN_OPCODE_HARD_RESET_SERVER_V2 << 3);
    return reply;
}();

}  // namespace

LoopbackPeer::LoopbackPeer(Kind kind) {
    const bool tcp = kind == Kind::tcp_answering;
    socket_ = bound_socket(tcp ? SOCK_STREAM : SOCK_DGRAM, port_);
    if (tcp) {
        ::listen(socket_, 4);
        server_ = std::thread([this] { serve_tcp(); });
    } else {
        // kind is captured by copy, because the thread outlives the constructor's parameter.
        server_ = std::thread([this, kind] { serve_udp(kind == Kind::udp_answering); });
    }
}

LoopbackPeer::~LoopbackPeer() {
    stopping_ = true;
    // Joining comes before closing, so the thread never uses a closed socket or a handle number
    // given to a new one.
    server_.join();
    closesocket(socket_);
}

void LoopbackPeer::serve_udp(bool answer) {
    while (!stopping_) {
        if (!readable(socket_)) {
            continue;
        }
        std::array<char, 2048> probe{};
        sockaddr_storage from{};
        int from_length = sizeof from;
        // The datagram is read even by a silent peer; left in the queue, it would keep the socket
        // readable and the loop spinning.
        const int got = ::recvfrom(socket_, probe.data(), static_cast<int>(probe.size()), 0,
                                   reinterpret_cast<sockaddr*>(&from), &from_length);
        if (got > 0 && answer) {
            ::sendto(socket_, SERVER_RESET.data(), static_cast<int>(SERVER_RESET.size()), 0,
                     reinterpret_cast<sockaddr*>(&from), from_length);
        }
    }
}

void LoopbackPeer::serve_tcp() {
    while (!stopping_) {
        if (!readable(socket_)) {
            continue;
        }
        const SOCKET client = ::accept(socket_, nullptr, nullptr);
        if (client == INVALID_SOCKET) {
            continue;
        }
        std::array<char, 2048> probe{};
        // Two waits give the client about 0.2 seconds to send its probe before the connection is
        // closed without an answer.
        if (readable(client) || readable(client)) {
            ::recv(client, probe.data(), static_cast<int>(probe.size()), 0);
            std::array<char, SERVER_RESET.size() + 2> framed{};
            // OpenVPN over TCP puts a 16-bit big-endian length before each packet. For 14 bytes
            // that is 00 0E, so the high byte stays 0 and 16 bytes are sent.
            framed[1] = static_cast<char>(SERVER_RESET.size());
            std::copy(SERVER_RESET.begin(), SERVER_RESET.end(), framed.begin() + 2);
            ::send(client, framed.data(), static_cast<int>(framed.size()), 0);
        }
        closesocket(client);
    }
}

int closed_tcp_port() {
    int port = 0;
    // The socket is bound only to learn a free port and never listens, so a connection to it is
    // refused.
    closesocket(bound_socket(SOCK_STREAM, port));
    return port;
}

}  // namespace site_assessment::testing
