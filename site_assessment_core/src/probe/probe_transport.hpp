#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/sockets.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/probe_timeouts.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// Everything in which the UDP test and the TCP test differ.
struct Transport {
    std::string_view kind;
    int socket_type;
    std::chrono::milliseconds timeout;
    std::size_t receive_limit;
    bool tcp_mode;
    std::string_view no_reply_status;
    std::string_view no_reply_message;
    std::string_view failure_prefix;
};

inline constexpr Transport UDP_TRANSPORT{"UDP",
                                         SOCK_DGRAM,
                                         UDP_TIMEOUT,
                                         1024,
                                         false,
                                         probe_status::INCONCLUSIVE,
                                         "UDP probe sent with no reply before timeout.",
                                         "UDP probe failed: "};

inline constexpr Transport TCP_TRANSPORT{"TCP",
                                         SOCK_STREAM,
                                         TCP_TIMEOUT,
                                         4096,
                                         true,
                                         probe_status::CONNECTED_NO_OPENVPN_RESPONSE,
                                         "TCP probe sent with no protocol response.",
                                         "TCP connection failed: "};

// What the transport sends: the bare probe over UDP, the framed one over TCP.
Bytes probe_payload(const Transport& transport, const Bytes& probe);

// The response kind of a reply, as parse_openvpn_response names it.
std::string reply_kind(const Transport& transport, std::span<const std::uint8_t> reply);

// Reachable when the response kind is the gateway's, else an unexpected response.
std::string_view reply_status(std::string_view response_kind);

}  // namespace site_assessment
