#pragma once

// The few socket calls in which Windows and posix systems differ; each system
// has its own sockets*.cpp, chosen by the build.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#endif

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace site_assessment {

#ifdef _WIN32
using NativeSocket = SOCKET;
inline constexpr NativeSocket NO_SOCKET = INVALID_SOCKET;
inline constexpr int SOCKET_TIMED_OUT = WSAETIMEDOUT;
#else
using NativeSocket = int;
inline constexpr NativeSocket NO_SOCKET = -1;
inline constexpr int SOCKET_TIMED_OUT = ETIMEDOUT;
#endif

// Starts the system's socket library once (Winsock); every call below and
// getaddrinfo need it. Throws SocketError when it cannot start.
void start_sockets();

// A non-blocking socket that started programs do not inherit. Throws SocketError.
NativeSocket open_socket(int family, int type);

// 0 or the error; the socket is gone either way. A socket is not a C runtime
// descriptor on Windows, so nothing else may close one.
int close_socket(NativeSocket socket) noexcept;

// The error of this thread's last failed socket call (errno, WSAGetLastError).
int last_socket_error() noexcept;

bool is_interrupted(int error) noexcept;
// A non-blocking call found nothing to do.
bool is_would_block(int error) noexcept;
// A non-blocking connect goes on in the background.
bool is_connect_pending(int error) noexcept;

// Bytes taken, or -1 (last_socket_error). Never raises SIGPIPE.
long send_on_socket(NativeSocket socket, std::span<const std::uint8_t> data) noexcept;
// Bytes received, or -1 (last_socket_error). A datagram longer than the
// buffer is cut off; on a datagram socket an ICMP port unreachable of an
// earlier send reads as "connection refused", as on Linux.
long receive_on_socket(NativeSocket socket, std::span<std::uint8_t> buffer, bool datagram) noexcept;

// The error that ended a non-blocking connect, 0 when it connected.
int pending_socket_error(NativeSocket socket) noexcept;

// As poll(): the ready count, 0 when the time-out passed, -1 on failure. A
// refused connect shows as POLLERR beside POLLOUT on every system (Windows'
// own WSAPoll did not report it before Windows 10 2004).
int wait_for_sockets(std::span<pollfd> entries, std::chrono::milliseconds timeout) noexcept;

}  // namespace site_assessment
