#include "handshake/tls_reply.hpp"

#include <algorithm>
#include <array>

namespace site_assessment {

namespace {

constexpr std::uint8_t RECORD_ALERT = 21;
constexpr std::uint8_t RECORD_HANDSHAKE = 22;
constexpr std::uint8_t HANDSHAKE_SERVER_HELLO = 2;
constexpr std::size_t RECORD_HEADER = 5;
constexpr std::size_t HANDSHAKE_HEADER = 4;
constexpr std::size_t ALERT_LENGTH = 2;
// TLS limits a record's fragment to 2^14 bytes, and 2^14 + 256 when encrypted.
constexpr std::size_t MAX_FRAGMENT = 16384 + 256;
// Legacy version, random, session id length: the least of a ServerHello body.
constexpr std::size_t MIN_SERVER_HELLO_BODY = 2 + 32 + 1;
constexpr std::size_t MAX_SESSION_ID = 32;

std::size_t length16(std::span<const std::uint8_t> bytes) {
    return (std::size_t{bytes[0]} << 8) | bytes[1];
}

// The handshake bytes at the start of the stream: those of the leading
// handshake records, as far as they have arrived, up to a bad record header or
// the first record of another type.
struct HandshakeBytes {
    std::array<std::uint8_t, HANDSHAKE_HEADER + MIN_SERVER_HELLO_BODY + MAX_SESSION_ID> first{};
    std::size_t count = 0;
    bool bad_header = false;    // a record header no TLS peer sends
    bool other_record = false;  // a record of another type came next
};

HandshakeBytes leading_handshake_bytes(std::span<const std::uint8_t> stream) {
    HandshakeBytes bytes;
    std::size_t at = 0;
    while (stream.size() - at >= RECORD_HEADER &&
           bytes.count < HANDSHAKE_HEADER + MAX_SERVER_HELLO) {
        const auto header = stream.subspan(at, RECORD_HEADER);
        const std::size_t length = length16(header.subspan(3));
        if (header[0] != RECORD_HANDSHAKE) {
            bytes.other_record = true;
            return bytes;
        }
        if (header[1] != 3 || length == 0 || length > MAX_FRAGMENT) {
            bytes.bad_header = true;
            return bytes;
        }
        const std::size_t available = std::min(length, stream.size() - at - RECORD_HEADER);
        for (std::size_t i = 0; i < available && bytes.count + i < bytes.first.size(); ++i) {
            bytes.first[bytes.count + i] = stream[at + RECORD_HEADER + i];
        }
        bytes.count += available;
        at += RECORD_HEADER + available;
    }
    return bytes;
}

std::size_t body_length(const HandshakeBytes& handshake) {
    return (std::size_t{handshake.first[1]} << 16) | (std::size_t{handshake.first[2]} << 8) |
           handshake.first[3];
}

}  // namespace

TlsReply classify_tls_reply(std::span<const std::uint8_t> stream) {
    if (stream.size() < RECORD_HEADER) {
        return TlsReply::incomplete;
    }
    if (stream[0] == RECORD_ALERT) {
        if (stream[1] != 3 || length16(stream.subspan(3)) != ALERT_LENGTH) {
            return TlsReply::not_tls;
        }
        return stream.size() >= RECORD_HEADER + ALERT_LENGTH ? TlsReply::alert
                                                             : TlsReply::incomplete;
    }
    if (stream[0] != RECORD_HANDSHAKE) {
        return TlsReply::not_tls;
    }
    const HandshakeBytes handshake = leading_handshake_bytes(stream);
    if (handshake.bad_header) {
        return TlsReply::not_tls;
    }
    if (handshake.count < HANDSHAKE_HEADER) {
        return handshake.other_record ? TlsReply::not_tls : TlsReply::incomplete;
    }
    const std::size_t body = body_length(handshake);
    if (handshake.first[0] != HANDSHAKE_SERVER_HELLO || body < MIN_SERVER_HELLO_BODY ||
        body > MAX_SERVER_HELLO) {
        return TlsReply::not_tls;
    }
    if (handshake.count >= HANDSHAKE_HEADER + MIN_SERVER_HELLO_BODY &&
        handshake.first[HANDSHAKE_HEADER] != 3) {
        return TlsReply::not_tls;  // a legacy version no TLS server answers with
    }
    if (handshake.count >= HANDSHAKE_HEADER + body) {
        return TlsReply::server_hello;
    }
    // A record of another type before the ServerHello is whole: not a TLS reply.
    return handshake.other_record ? TlsReply::not_tls : TlsReply::incomplete;
}

std::optional<Bytes> echoed_session_id(std::span<const std::uint8_t> stream) {
    if (classify_tls_reply(stream) != TlsReply::server_hello) {
        return std::nullopt;
    }
    const HandshakeBytes handshake = leading_handshake_bytes(stream);
    constexpr std::size_t at = HANDSHAKE_HEADER + MIN_SERVER_HELLO_BODY;
    const std::size_t length = handshake.first[at - 1];
    if (length > MAX_SESSION_ID || MIN_SERVER_HELLO_BODY + length > body_length(handshake)) {
        return std::nullopt;
    }
    return Bytes(handshake.first.begin() + at, handshake.first.begin() + at + length);
}

}  // namespace site_assessment
