/*
 * Builds a TLS ClientHello from the inside out: the extensions, then the body around them, then
 * the handshake and record headers. Each layer writes the length of the one inside it, so padding
 * cannot be appended to a finished record. build_client_hello therefore builds an unpadded record
 * to measure it, adds the padding extension and builds the record again. The session id can be
 * read back from the result to compare with what a gateway echoes.
 */
#include "handshake/client_hello.hpp"

#include <array>
#include <initializer_list>
#include <stdexcept>

#include "site_assessment_core/random_bytes.hpp"

namespace site_assessment {

namespace {

constexpr std::uint8_t RECORD_HANDSHAKE = 22;
constexpr std::uint8_t HANDSHAKE_CLIENT_HELLO = 1;
constexpr std::size_t MAX_RECORD_FRAGMENT = 16384;
constexpr std::size_t HANDSHAKE_HEADER = 4;
constexpr std::size_t EXTENSION_HEADER = 4;
constexpr std::uint16_t EXTENSION_PADDING = 21;
// Shared by the hello's random, the session id and the X25519 public key, which are all 32 bytes;
// the fixed 36 in the key share depends on it.
constexpr std::size_t RANDOM_LENGTH = 32;

// TLS 1.3 suites, then TLS 1.2 ECDHE with AES-GCM and ChaCha20, then the
// renegotiation signalling value.
constexpr std::array<std::uint16_t, 10> CIPHER_SUITES{0x1302, 0x1303, 0x1301, 0xC02C, 0xC030,
                                                      0xCCA9, 0xCCA8, 0xC02B, 0xC02F, 0x00FF};
// X25519, P-256, P-384, X448, P-521.
constexpr std::array<std::uint16_t, 5> GROUPS{0x001D, 0x0017, 0x0018, 0x001E, 0x0019};
// ECDSA, EdDSA, RSA-PSS and PKCS#1 with SHA-256 and up.
constexpr std::array<std::uint16_t, 12> SIGNATURE_SCHEMES{
    0x0403, 0x0503, 0x0603, 0x0807, 0x0808, 0x0804, 0x0805, 0x0806, 0x0809, 0x0401, 0x0501, 0x0601};
constexpr std::uint16_t GROUP_X25519 = 0x001D;

// Big-endian, as TLS wants it, and only the low 16 bits: 204 becomes 0, 204.
void put16(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put24(Bytes& out, std::size_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 16));
    put16(out, value & 0xFFFF);
}

template <std::size_t N>
void put_list16(Bytes& out, const std::array<std::uint16_t, N>& values) {
    // The prefix counts bytes, not entries: the 5 groups give 10.
    put16(out, N * 2);
    for (const std::uint16_t value : values) {
        put16(out, value);
    }
}

void put_random(Bytes& out, std::size_t count) {
    const std::size_t at = out.size();
    out.resize(at + count);
    // The span is taken after the resize, which may move the buffer.
    fill_random_bytes(std::as_writable_bytes(std::span(out).subspan(at, count)),
                      "building the TLS ClientHello");
}

void put_extension(Bytes& out, std::uint16_t type, const Bytes& body) {
    put16(out, type);
    put16(out, body.size());
    out.insert(out.end(), body.begin(), body.end());
}

Bytes extensions() {
    Bytes out;
    Bytes body;
    put_list16(body, GROUPS);
    put_extension(out, 10, body);    // supported_groups
    put_extension(out, 11, {1, 0});  // ec_point_formats: uncompressed
    body.clear();
    put_list16(body, SIGNATURE_SCHEMES);
    put_extension(out, 13, body);             // signature_algorithms
    put_extension(out, 23, {});               // extended_master_secret
    // A one-byte list length of 4, then 0x0304 and 0x0303.
    put_extension(out, 43, {4, 3, 4, 3, 3});  // supported_versions: 1.3, 1.2
    // Length of the one share that follows: 2 for the group, 2 for the key length and 32 for the
    // key.
    body = {0, 36};
    put16(body, GROUP_X25519);
    put16(body, RANDOM_LENGTH);
    put_random(body, RANDOM_LENGTH);
    put_extension(out, 51, body);  // key_share
    return out;
}

Bytes hello_body(const Bytes& extension_bytes) {
    Bytes body{3, 3};  // legacy version: TLS 1.2
    put_random(body, RANDOM_LENGTH);
    body.push_back(RANDOM_LENGTH);  // legacy session id, as middleboxes expect
    put_random(body, RANDOM_LENGTH);
    put_list16(body, CIPHER_SUITES);
    body.insert(body.end(), {1, 0});  // compression: none
    put16(body, extension_bytes.size());
    body.insert(body.end(), extension_bytes.begin(), extension_bytes.end());
    return body;
}

Bytes as_record(const Bytes& body) {
    Bytes record{RECORD_HANDSHAKE, 3, 1};
    // The record length includes the 4-byte handshake header, the inner one does not: a body of
    // 200 bytes gives 204 here and 200 below.
    put16(record, HANDSHAKE_HEADER + body.size());
    record.push_back(HANDSHAKE_CLIENT_HELLO);
    put24(record, body.size());
    record.insert(record.end(), body.begin(), body.end());
    return record;
}

}  // namespace

Bytes client_hello_session_id(const Bytes& record) {
    // Record and handshake headers, legacy version, random, the id's length.
    constexpr std::size_t at = 5 + HANDSHAKE_HEADER + 2 + RANDOM_LENGTH + 1;
    if (record.size() < at + RANDOM_LENGTH) {
        return {};
    }
    return Bytes(record.begin() + at, record.begin() + at + RANDOM_LENGTH);
}

Bytes build_client_hello(std::size_t record_length) {
    Bytes extension_bytes = extensions();
    // Only the size of this trial record is used. Random values do not change it: 107 bytes of
    // extensions make a body of 200 and a record of 209.
    const std::size_t unpadded = as_record(hello_body(extension_bytes)).size();
    if (record_length > MAX_RECORD_FRAGMENT) {
        throw std::length_error("ClientHello longer than one TLS record");
    }
    // The padding's own header takes 4 bytes, so 210 to 212 cannot be reached and stay at 209. For
    // 1196 the padding body is 1196 - 209 - 4 = 983 zeros. A length of 0 asks for the small hello.
    if (record_length >= unpadded + EXTENSION_HEADER) {
        put_extension(extension_bytes, EXTENSION_PADDING,
                      Bytes(record_length - unpadded - EXTENSION_HEADER, 0));
    }
    // Draws a new random and session id, so the id must be read from the returned record; the key
    // share stays the one made above.
    return as_record(hello_body(extension_bytes));
}

}  // namespace site_assessment
