#pragma once

// Recognises the gateway's first TLS reply at the start of the byte stream its
// control packets carry.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {

enum class TlsReply {
    incomplete,    // not enough bytes yet to tell
    server_hello,  // a handshake record whose first message is a whole ServerHello
    alert,         // an alert record: the gateway's TLS refused the ClientHello
    not_tls,       // anything else, or a first message longer than a ServerHello can be
};

// The largest ServerHello accepted (a HelloRetryRequest with a cookie is the
// longest legitimate one); longer ones are not waited for.
inline constexpr std::size_t MAX_SERVER_HELLO = 4096;

// Looks at the start of the stream only: the first record's header, and the
// handshake bytes of the records in front until the first message is whole.
TlsReply classify_tls_reply(std::span<const std::uint8_t> stream);

// The session id that a whole ServerHello at the start of the stream echoes
// (a TLS 1.3 server echoes the ClientHello's), or nothing.
std::optional<Bytes> echoed_session_id(std::span<const std::uint8_t> stream);

}  // namespace site_assessment
