#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>

#include "platform/sockets.hpp"
#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {

// A numeric address and port, ready for connect().
struct Endpoint {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_UNSPEC;
};

// IPv6 when the text contains ':', IPv4 otherwise. Throws SocketError when the
// text is not a numeric address of that family or the port is not 0 to 65535.
Endpoint endpoint_of(const std::string& address_text, int port);

// Owns one non-blocking socket (NO_SOCKET when empty). Every blocking
// operation waits for at most its own time-out; all failures are
// thrown as SocketError. Once its stop token asks, every operation throws
// AssessmentStopped instead, a wait within a twentieth of a second.
class Socket {
  public:
    Socket() noexcept = default;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    ~Socket();

    static Socket open(int family, int type, std::stop_token stop = {});

    NativeSocket fd() const noexcept { return fd_; }
    void close() noexcept;

    void connect(const Endpoint& peer, std::chrono::milliseconds timeout);
    // Sends every byte; the time-out bounds the whole send.
    void send_all(std::span<const std::uint8_t> data, std::chrono::milliseconds timeout);
    // One receive of at most `limit` bytes (a longer datagram is cut off, and
    // end of stream gives no bytes); nothing when the time-out passed first.
    std::optional<Bytes> receive_once(std::size_t limit, std::chrono::milliseconds timeout);

    // The same steps without waiting, for callers that wait on several sockets
    // at once. start_connect: true when connected at once, false while it goes
    // on (wait for POLLOUT, then finish_connect). send_some: bytes taken, 0
    // when the socket is full. try_receive: nothing while no data is there.
    bool start_connect(const Endpoint& peer);
    void finish_connect();
    std::size_t send_some(std::span<const std::uint8_t> data);
    std::optional<Bytes> try_receive(std::size_t limit);

  private:
    Socket(NativeSocket fd, bool datagram, std::stop_token stop) noexcept
        : fd_(fd), datagram_(datagram), stop_(std::move(stop)) {}

    NativeSocket fd_ = NO_SOCKET;
    bool datagram_ = false;
    std::stop_token stop_;
};

}  // namespace site_assessment
