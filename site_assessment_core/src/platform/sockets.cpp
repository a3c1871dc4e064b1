#include "platform/sockets.hpp"

#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/address_info.hpp"
#include "platform/error_kind.hpp"

namespace site_assessment {

void start_sockets() {}

NativeSocket open_socket(int family, int type) {
    const int fd = ::socket(family, type | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        throw SocketError::from_errno(errno);
    }
    return fd;
}

int close_socket(NativeSocket socket) noexcept {
    // The descriptor is gone even when close() reports EINTR on Linux.
    return ::close(socket) == 0 ? 0 : errno;
}

int last_socket_error() noexcept { return errno; }

bool is_interrupted(int error) noexcept { return error == EINTR; }

bool is_would_block(int error) noexcept { return error == EAGAIN || error == EWOULDBLOCK; }

bool is_connect_pending(int error) noexcept {
    // An interrupted non-blocking connect goes on in the background.
    return error == EINPROGRESS || error == EINTR;
}

long send_on_socket(NativeSocket socket, std::span<const std::uint8_t> data) noexcept {
    return ::send(socket, data.data(), data.size(), MSG_NOSIGNAL);
}

long receive_on_socket(NativeSocket socket, std::span<std::uint8_t> buffer,
                       bool /*datagram*/) noexcept {
    return ::recv(socket, buffer.data(), buffer.size(), 0);
}

int pending_socket_error(NativeSocket socket) noexcept {
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return errno;
    }
    return error;
}

int wait_for_sockets(std::span<pollfd> entries, std::chrono::milliseconds timeout) noexcept {
    return ::poll(entries.data(), entries.size(), static_cast<int>(timeout.count()));
}

std::string resolver_error_text(int status) {
    if (status == EAI_SYSTEM) {
        return std::system_category().message(errno);
    }
    return ::gai_strerror(status);
}

}  // namespace site_assessment
