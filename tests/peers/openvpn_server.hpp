#pragma once

// A real OpenVPN server for the duration of a test, started and stopped through
// openvpn_server.sh beside this file. Needs root.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>

namespace site_assessment::testing {

struct OpenVpnServerOptions {
    std::string address;  // numeric, e.g. "127.0.0.1" or "::1"
    std::string proto;    // "udp" or "tcp"
    int port;
    bool tls_crypt = false;
    std::optional<std::string> netns;  // run inside this network namespace
    bool tls_auth = false;
};

class OpenVpnServer {
  public:
    // Throws std::runtime_error, with the server's log, when it does not start.
    explicit OpenVpnServer(OpenVpnServerOptions options);
    OpenVpnServer(const OpenVpnServer&) = delete;
    OpenVpnServer& operator=(const OpenVpnServer&) = delete;
    ~OpenVpnServer();

    pid_t pid() const { return pid_; }

    // Whether a real client, run in this process's network namespace with a
    // certificate of the server's CA, gets through its TLS handshake to
    // `address` within `seconds`. For a server without tls-auth or tls-crypt.
    bool client_connects(const std::string& address, int seconds) const;

  private:
    OpenVpnServerOptions options_;
    std::filesystem::path dir_;
    pid_t pid_ = -1;
};

}  // namespace site_assessment::testing
