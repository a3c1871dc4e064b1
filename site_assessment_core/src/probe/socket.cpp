#include "probe/socket.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/address_info.hpp"
#include "platform/error_kind.hpp"
#include "records/stopping.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait goes without looking at the stop token.
constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{50};

// Waits until the descriptor is ready for `events` or has an error; false when
// the deadline passed first. Throws AssessmentStopped when asked to stop.
bool wait_until(NativeSocket fd, short events, Clock::time_point deadline,
                const std::stop_token& stop) {
    for (;;) {
        throw_if_stopped(stop);
        // Rounded up, so that 0.3 ms left is waited for as 1 ms and not taken for a deadline
        // already passed.
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        // With 120 ms left the waits last at most 50, 50 and 20 ms, with a look at the stop token
        // before each.
        const int ready = wait_for_sockets({&entry, 1}, std::min(remaining, STOP_CHECK_INTERVAL));
        // The reported events are not examined: an error counts as ready too, and the caller's
        // next step on the socket brings it out.
        if (ready > 0) {
            return true;
        }
        // An interrupted wait goes round again with whatever time is left, like a slice that ran
        // out.
        if (ready < 0 && !is_interrupted(last_socket_error())) {
            throw SocketError::from_errno(last_socket_error());
        }
    }
}

SocketError timed_out() { return SocketError::from_errno(SOCKET_TIMED_OUT); }

}  // namespace

Endpoint endpoint_of(const std::string& address_text, int port) {
    // The resolver would wrap larger numbers round to another port.
    if (port < 0 || port > 65535) {
        throw SocketError(ErrorKind::system, "Port out of range: " + std::to_string(port) + ".");
    }
    // On Windows, getaddrinfo works only once Winsock has been started.
    start_sockets();
    addrinfo hints{};
    hints.ai_family = address_text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // With both flags getaddrinfo only parses: a host name is an error and nothing is looked up.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(address_text.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        throw SocketError(ErrorKind::system, ::gai_strerror(status));
    }
    Endpoint endpoint;
    // The address belongs to the list that freeaddrinfo releases, so it is copied out first.
    std::memcpy(&endpoint.address, found->ai_addr, found->ai_addrlen);
    endpoint.length = static_cast<socklen_t>(found->ai_addrlen);
    endpoint.family = found->ai_family;
    ::freeaddrinfo(found);
    return endpoint;
}

// Emptying other keeps its destructor from closing the descriptor that now belongs here.
Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, NO_SOCKET)),
      datagram_(other.datagram_),
      stop_(std::move(other.stop_)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        // Overwriting fd_ without this would leak the old descriptor; the self-assignment test
        // keeps a socket from closing itself.
        close();
        fd_ = std::exchange(other.fd_, NO_SOCKET);
        datagram_ = other.datagram_;
        stop_ = std::move(other.stop_);
    }
    return *this;
}

Socket::~Socket() { close(); }

void Socket::close() noexcept {
    if (fd_ != NO_SOCKET) {
        // fd_ is emptied before the call, so closing again, or the destructor later, does nothing.
        close_socket(std::exchange(fd_, NO_SOCKET));
    }
}

Socket Socket::open(int family, int type, std::stop_token stop) {
    return Socket(open_socket(family, type), type == SOCK_DGRAM, std::move(stop));
}

bool Socket::start_connect(const Endpoint& peer) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer.address), peer.length) == 0) {
        return true;
    }
    if (const int error = last_socket_error(); !is_connect_pending(error)) {
        throw SocketError::from_errno(error);
    }
    return false;
}

void Socket::finish_connect() {
    // A failed connect makes the socket ready as well; only its pending error tells failure from
    // success.
    if (const int error = pending_socket_error(fd_); error != 0) {
        throw SocketError::from_errno(error);
    }
}

std::size_t Socket::send_some(std::span<const std::uint8_t> data) {
    for (;;) {
        const long count = send_on_socket(fd_, data);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        const int error = last_socket_error();
        if (is_would_block(error)) {
            return 0;
        }
        if (!is_interrupted(error)) {
            throw SocketError::from_errno(error);
        }
    }
}

std::optional<Bytes> Socket::try_receive(std::size_t limit) {
    Bytes buffer(limit);
    for (;;) {
        const long count = receive_on_socket(fd_, buffer, datagram_);
        if (count >= 0) {
            // A count of 0 still gives a value, an empty one, which callers can tell from nullopt
            // for no data yet.
            buffer.resize(static_cast<std::size_t>(count));
            return buffer;
        }
        const int error = last_socket_error();
        if (is_would_block(error)) {
            return std::nullopt;
        }
        if (!is_interrupted(error)) {
            throw SocketError::from_errno(error);
        }
    }
}

void Socket::connect(const Endpoint& peer, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    // A connect that finishes at once never reaches wait_until, so the token is looked at here
    // too.
    throw_if_stopped(stop_);
    if (start_connect(peer)) {
        return;
    }
    if (!wait_until(fd_, POLLOUT, deadline, stop_)) {
        throw timed_out();
    }
    finish_connect();
}

void Socket::send_all(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    std::size_t sent = 0;
    while (sent < data.size()) {
        throw_if_stopped(stop_);
        const std::size_t count = send_some(data.subspan(sent));
        sent += count;
        // Only a send that took nothing waits. If 12 of 20 bytes were taken, the last 8 are tried
        // straight away.
        if (count == 0 && !wait_until(fd_, POLLOUT, deadline, stop_)) {
            throw timed_out();
        }
    }
}

std::optional<Bytes> Socket::receive_once(std::size_t limit, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        // Reading comes before waiting, so data already there is returned even with a time-out of
        // 0. If a wait ends but there is still nothing to read, the loop waits on towards the same
        // deadline.
        if (auto reply = try_receive(limit)) {
            return reply;
        }
        if (!wait_until(fd_, POLLIN, deadline, stop_)) {
            return std::nullopt;
        }
    }
}

}  // namespace site_assessment
