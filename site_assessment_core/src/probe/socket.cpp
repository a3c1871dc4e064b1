#include "probe/socket.hpp"

#include <netdb.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "probe/error_kind.hpp"
#include "run/stopping.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// How long a wait goes without looking at the stop token.
constexpr std::chrono::milliseconds STOP_CHECK_INTERVAL{50};

// Waits until the descriptor is ready for `events` or has an error; false when
// the deadline passed first. Throws AssessmentStopped when asked to stop.
bool wait_until(int fd, short events, Clock::time_point deadline, const std::stop_token& stop) {
    for (;;) {
        throw_if_stopped(stop);
        const auto remaining =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (remaining.count() <= 0) {
            return false;
        }
        pollfd entry{fd, events, 0};
        const int ready =
            ::poll(&entry, 1, static_cast<int>(std::min(remaining, STOP_CHECK_INTERVAL).count()));
        if (ready > 0) {
            return true;
        }
        if (ready < 0 && errno != EINTR) {
            throw SocketError::from_errno(errno);
        }
    }
}

SocketError timed_out() { return SocketError::from_errno(ETIMEDOUT); }

}  // namespace

Endpoint endpoint_of(const std::string& address_text, int port) {
    // The resolver would wrap larger numbers round to another port.
    if (port < 0 || port > 65535) {
        throw SocketError(ErrorKind::system, "Port out of range: " + std::to_string(port) + ".");
    }
    addrinfo hints{};
    hints.ai_family = address_text.find(':') != std::string::npos ? AF_INET6 : AF_INET;
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int status = ::getaddrinfo(address_text.c_str(), service.c_str(), &hints, &found);
    if (status != 0) {
        throw SocketError(ErrorKind::system, ::gai_strerror(status));
    }
    Endpoint endpoint;
    std::memcpy(&endpoint.address, found->ai_addr, found->ai_addrlen);
    endpoint.length = found->ai_addrlen;
    endpoint.family = found->ai_family;
    ::freeaddrinfo(found);
    return endpoint;
}

Socket::Socket(Socket&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), stop_(std::move(other.stop_)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
        stop_ = std::move(other.stop_);
    }
    return *this;
}

Socket::~Socket() { close(); }

void Socket::close() noexcept {
    if (fd_ >= 0) {
        // The descriptor is gone even when close() reports EINTR on Linux.
        ::close(std::exchange(fd_, -1));
    }
}

Socket Socket::open(int family, int type, std::stop_token stop) {
    const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError::from_errno(errno);
    }
    return Socket(fd, std::move(stop));
}

bool Socket::start_connect(const Endpoint& peer) {
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&peer.address), peer.length) == 0) {
        return true;
    }
    // An interrupted non-blocking connect goes on in the background.
    if (errno != EINPROGRESS && errno != EINTR) {
        throw SocketError::from_errno(errno);
    }
    return false;
}

void Socket::finish_connect() {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        throw SocketError::from_errno(errno);
    }
    if (error != 0) {
        throw SocketError::from_errno(error);
    }
}

std::size_t Socket::send_some(std::span<const std::uint8_t> data) {
    for (;;) {
        const ssize_t count = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
        if (count >= 0) {
            return static_cast<std::size_t>(count);
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return 0;
        }
        if (errno != EINTR) {
            throw SocketError::from_errno(errno);
        }
    }
}

std::optional<Bytes> Socket::try_receive(std::size_t limit) {
    Bytes buffer(limit);
    for (;;) {
        const ssize_t count = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (count >= 0) {
            buffer.resize(static_cast<std::size_t>(count));
            return buffer;
        }
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            return std::nullopt;
        }
        if (errno != EINTR) {
            throw SocketError::from_errno(errno);
        }
    }
}

void Socket::connect(const Endpoint& peer, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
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
        if (count == 0 && !wait_until(fd_, POLLOUT, deadline, stop_)) {
            throw timed_out();
        }
    }
}

std::optional<Bytes> Socket::receive_once(std::size_t limit, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto reply = try_receive(limit)) {
            return reply;
        }
        if (!wait_until(fd_, POLLIN, deadline, stop_)) {
            return std::nullopt;
        }
    }
}

}  // namespace site_assessment
