#include "site_assessment_core/openvpn_probe.hpp"

#include <stdexcept>

#include "site_assessment_core/random_bytes.hpp"

namespace site_assessment {

namespace {

// One byte of opcode and key id and eight of session id leave nine bytes that stay zero.
constexpr std::size_t PROBE_LENGTH = 18;
constexpr std::size_t SESSION_ID_OFFSET = 1;
constexpr std::size_t SESSION_ID_LENGTH = 8;
constexpr std::size_t MAX_FRAMED_PAYLOAD = 0xFFFF;

std::string kind_of_opcode(int opcode) {
    switch (opcode) {
        case OPENVPN_OPCODE_ACK_V1:
            return "ack";
        case OPENVPN_OPCODE_HARD_RESET_SERVER_V2:
            return "server-reset";
        case OPENVPN_OPCODE_CONTROL_V1:
            return "control";
        default:
            return "opcode-" + std::to_string(opcode);
    }
}

}  // namespace

Bytes build_openvpn_reset_packet() {
    // opcode+key id, session id, replay packet id, ack count, control packet id;
    // everything after the session id is zero.
    Bytes packet(PROBE_LENGTH, 0);
    // The opcode fills the upper five bits; the key id in the lower three is 0.
    packet[0] = static_cast<std::uint8_t>((OPENVPN_OPCODE_HARD_RESET_CLIENT_V2 << 3) & 0xF8);
    fill_random_bytes(
        std::as_writable_bytes(std::span(packet).subspan(SESSION_ID_OFFSET, SESSION_ID_LENGTH)),
        "building the tunnel probe");
    return packet;
}

Bytes wrap_openvpn_tcp_packet(std::span<const std::uint8_t> payload) {
    if (payload.size() > MAX_FRAMED_PAYLOAD) {
        throw std::length_error("payload too long for the 16-bit length prefix");
    }
    Bytes framed;
    framed.reserve(payload.size() + 2);
    // High byte first: the 18-byte probe gets the prefix 00 12 and becomes 20 bytes.
    framed.push_back(static_cast<std::uint8_t>(payload.size() >> 8));
    framed.push_back(static_cast<std::uint8_t>(payload.size() & 0xFF));
    framed.insert(framed.end(), payload.begin(), payload.end());
    return framed;
}

std::string parse_openvpn_response(std::span<const std::uint8_t> payload, bool tcp_mode) {
    std::size_t first = 0;
    if (tcp_mode) {
        // Two bytes of length and at least the opcode byte have to be there.
        if (payload.size() < 3) {
            return "short-response";
        }
        const std::size_t length = (std::size_t{payload[0]} << 8) | payload[1];
        // A prefix of 00 1A (26) needs 28 bytes in all; bytes beyond the first packet are ignored.
        if (length == 0 || payload.size() < length + 2) {
            return "short-response";
        }
        first = 2;
    } else if (payload.empty()) {
        return "empty-response";
    }
    // The shift drops the key id: 0x40 gives opcode 8, and so does 0x41.
    return kind_of_opcode((payload[first] >> 3) & 0x1F);
}

bool is_expected_openvpn_response(std::string_view response_kind) {
    // These words must stay the same as those kind_of_opcode returns, or a good reply would count
    // as unexpected.
    return response_kind == "ack" || response_kind == "server-reset" || response_kind == "control";
}

}  // namespace site_assessment
