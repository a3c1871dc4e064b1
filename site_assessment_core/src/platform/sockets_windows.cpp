#include <algorithm>
#include <climits>
#include <mutex>

#include "platform/address_info.hpp"
#include "platform/error_kind.hpp"
#include "platform/sockets.hpp"
#include "site_assessment_core/windows_text.hpp"

namespace site_assessment {

void start_sockets() {
    // Never cleaned up: sockets may live until the process ends.
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        throw SocketError::from_errno(started);
    }
}

NativeSocket open_socket(int family, int type) {
    start_sockets();
    const SOCKET socket =
        WSASocketW(family, type, 0, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
    if (socket == INVALID_SOCKET) {
        throw SocketError::from_errno(WSAGetLastError());
    }
    u_long non_blocking = 1;
    if (ioctlsocket(socket, FIONBIO, &non_blocking) != 0) {
        const int error = WSAGetLastError();
        closesocket(socket);
        throw SocketError::from_errno(error);
    }
    return socket;
}

int close_socket(NativeSocket socket) noexcept {
    return closesocket(socket) == 0 ? 0 : WSAGetLastError();
}

int last_socket_error() noexcept { return WSAGetLastError(); }

bool is_interrupted(int error) noexcept { return error == WSAEINTR; }

bool is_would_block(int error) noexcept { return error == WSAEWOULDBLOCK; }

bool is_connect_pending(int error) noexcept {
    return error == WSAEWOULDBLOCK || error == WSAEINPROGRESS;
}

long send_on_socket(NativeSocket socket, std::span<const std::uint8_t> data) noexcept {
    const int length = static_cast<int>(std::min<std::size_t>(data.size(), INT_MAX));
    return ::send(socket, reinterpret_cast<const char*>(data.data()), length, 0);
}

long receive_on_socket(NativeSocket socket, std::span<std::uint8_t> buffer,
                       bool datagram) noexcept {
    const int length = static_cast<int>(std::min<std::size_t>(buffer.size(), INT_MAX));
    const int count = ::recv(socket, reinterpret_cast<char*>(buffer.data()), length, 0);
    if (count >= 0) {
        return count;
    }
    const int error = WSAGetLastError();
    if (error == WSAEMSGSIZE) {
        return length;  // the buffer holds the datagram's start; the rest is dropped
    }
    if (datagram && error == WSAECONNRESET) {
        WSASetLastError(WSAECONNREFUSED);  // Windows' way of telling a port unreachable
    }
    return -1;
}

int pending_socket_error(NativeSocket socket) noexcept {
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0) {
        return WSAGetLastError();
    }
    return error;
}

int wait_for_sockets(std::span<pollfd> entries, std::chrono::milliseconds timeout) noexcept {
    if (entries.size() > FD_SETSIZE) {
        WSASetLastError(WSAEINVAL);
        return -1;
    }
    fd_set readable;
    fd_set writable;
    fd_set failed;
    FD_ZERO(&readable);
    FD_ZERO(&writable);
    FD_ZERO(&failed);
    for (const pollfd& entry : entries) {
        if ((entry.events & POLLIN) != 0) {
            FD_SET(entry.fd, &readable);
        }
        if ((entry.events & POLLOUT) != 0) {
            FD_SET(entry.fd, &writable);
        }
        FD_SET(entry.fd, &failed);  // where a refused connect shows
    }
    const auto whole = std::max<long long>(timeout.count(), 0);
    timeval wait{static_cast<long>(whole / 1000), static_cast<long>(whole % 1000 * 1000)};
    if (entries.empty()) {
        Sleep(static_cast<DWORD>(whole));
        return 0;
    }
    if (::select(0, &readable, &writable, &failed, &wait) == SOCKET_ERROR) {
        return -1;
    }
    int ready = 0;
    for (pollfd& entry : entries) {
        entry.revents = 0;
        if (FD_ISSET(entry.fd, &readable)) {
            entry.revents |= POLLIN;
        }
        if (FD_ISSET(entry.fd, &writable)) {
            entry.revents |= POLLOUT;
        }
        if (FD_ISSET(entry.fd, &failed)) {
            entry.revents |= POLLERR;
        }
        ready += entry.revents != 0 ? 1 : 0;
    }
    return ready;
}

std::string resolver_error_text(int status) {
    return system_error_text(static_cast<unsigned long>(status));
}

}  // namespace site_assessment
