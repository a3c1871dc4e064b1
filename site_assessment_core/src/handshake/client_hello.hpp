#pragma once

// A TLS ClientHello that any OpenVPN gateway's TLS answers: TLS 1.3 and 1.2,
// the usual ECDHE suites, an X25519 key share. Nothing of it is kept: the
// handshake is never finished, so its random key share needs no private key.

#include <cstddef>

#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {

// One TLS record holding a ClientHello with fresh random values. Padded with
// the padding extension to exactly `record_length` bytes when that is at least
// 4 bytes more than the unpadded length; otherwise unpadded. Throws
// std::system_error when the random source fails.
Bytes build_client_hello(std::size_t record_length);

// The legacy session id of a ClientHello record that build_client_hello made.
Bytes client_hello_session_id(const Bytes& record);

}  // namespace site_assessment
