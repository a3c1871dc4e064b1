#pragma once

#include <winsock2.h>

#include <atomic>
#include <cstdint>
#include <thread>

namespace site_assessment::testing {

// Peers on 127.0.0.1 for the probes, made with Winsock in this process.
// Each answers every probe with a server's reset (or stays silent), until
// it is destroyed.
class LoopbackPeer {
  public:
    enum class Kind { udp_answering, udp_silent, tcp_answering };
    explicit LoopbackPeer(Kind kind);
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    int port() const { return port_; }

  private:
    void serve_udp(bool answer);
    void serve_tcp();

    SOCKET socket_ = INVALID_SOCKET;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::thread server_;
};

// A TCP port on 127.0.0.1 that nothing listens on.
int closed_tcp_port();

}  // namespace site_assessment::testing
