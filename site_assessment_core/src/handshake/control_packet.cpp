/*
 * Converts control packets between bytes and ControlPacket. Parsing walks the input once with
 * Reader, in wire order, and gives up at the first field that is missing or not allowed; encoding
 * writes the same order back. The acknowledged session id is on the wire only when there are
 * acknowledgements, and both directions keep to that. The length helper lets a caller work out how
 * much payload fits before it encodes.
 */
#include "handshake/control_packet.hpp"

#include <algorithm>
#include <stdexcept>

namespace site_assessment {

namespace {

constexpr std::size_t OPCODE_LENGTH = 1;
constexpr std::size_t SESSION_ID_LENGTH = 8;
constexpr std::size_t ACK_COUNT_LENGTH = 1;
constexpr std::size_t ID_LENGTH = 4;

// Reads forward through untrusted bytes; every read checks what is left.
class Reader {
  public:
    // Keeps a view, not a copy, so the bytes must outlive the reader. A read that fails leaves the
    // position where it was.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::optional<std::uint8_t> byte() {
        if (bytes_.empty()) {
            return std::nullopt;
        }
        const std::uint8_t value = bytes_.front();
        bytes_ = bytes_.subspan(1);
        return value;
    }
    std::optional<std::uint32_t> id() {
        if (bytes_.size() < ID_LENGTH) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < ID_LENGTH; ++i) {
            // Big-endian: 0, 0, 1, 2 becomes 258.
            value = (value << 8) | bytes_[i];
        }
        bytes_ = bytes_.subspan(ID_LENGTH);
        return value;
    }
    std::optional<SessionId> session() {
        if (bytes_.size() < SESSION_ID_LENGTH) {
            return std::nullopt;
        }
        SessionId value{};
        std::copy_n(bytes_.begin(), SESSION_ID_LENGTH, value.begin());
        bytes_ = bytes_.subspan(SESSION_ID_LENGTH);
        return value;
    }
    std::span<const std::uint8_t> rest() const { return bytes_; }

  private:
    std::span<const std::uint8_t> bytes_;
};

void put_id(Bytes& out, std::uint32_t id) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<std::uint8_t>(id >> shift));
    }
}

// Opcodes that only a client sends are left out, so parsing does not accept every packet that can
// be encoded.
bool is_gateway_opcode(int opcode) {
    return opcode == OPENVPN_OPCODE_ACK_V1 || opcode == OPENVPN_OPCODE_CONTROL_V1 ||
           opcode == OPENVPN_OPCODE_HARD_RESET_SERVER_V2;
}

}  // namespace

std::optional<ControlPacket> parse_control_packet(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > MAX_CONTROL_PACKET) {
        return std::nullopt;
    }
    Reader reader(bytes);
    ControlPacket packet;
    const auto first = reader.byte();
    // The low three bits are the key id, the upper five the opcode: 0x40 is opcode 8 with key id
    // 0.
    if (!first || (*first & 0x07) != 0 || !is_gateway_opcode(*first >> 3)) {
        return std::nullopt;
    }
    packet.opcode = *first >> 3;
    const auto session = reader.session();
    const auto ack_count = reader.byte();
    // Checked before the loop, so a count byte of up to 255 cannot make it read that many ids.
    if (!session || !ack_count || *ack_count > MAX_ACKS_PER_PACKET) {
        return std::nullopt;
    }
    packet.session = *session;
    for (std::uint8_t i = 0; i < *ack_count; ++i) {
        const auto id = reader.id();
        if (!id) {
            return std::nullopt;
        }
        packet.acks.push_back(*id);
    }
    // Without acknowledgements this field is absent, and reading it anyway would swallow the
    // message id.
    if (*ack_count > 0 && !(packet.acked_session = reader.session())) {
        return std::nullopt;
    }
    if (packet.opcode == OPENVPN_OPCODE_ACK_V1) {
        // An ACK_V1 carries nothing else; one that does is not a gateway's.
        return reader.rest().empty() && !packet.acks.empty() ? std::optional(packet) : std::nullopt;
    }
    // Any packet returned from here on has a message id; HandshakeExchange dereferences it without
    // a check, relying on this and on the opcode.
    if (!(packet.message_id = reader.id())) {
        return std::nullopt;
    }
    // Copied, so the packet does not depend on the caller's buffer. An empty payload is accepted.
    packet.payload.assign(reader.rest().begin(), reader.rest().end());
    return packet;
}

Bytes encode_control_packet(const ControlPacket& packet) {
    // The second condition also protects the dereference of acked_session below.
    if (packet.acks.size() > MAX_ACKS_PER_PACKET ||
        (!packet.acks.empty() && !packet.acked_session)) {
        throw std::invalid_argument("control packet with a malformed acknowledgement block");
    }
    Bytes out;
    out.reserve(control_header_length(packet.acks.size()) + packet.payload.size());
    // The shift leaves the key id at 0: opcode 4 becomes 0x20.
    out.push_back(static_cast<std::uint8_t>((packet.opcode << 3) & 0xF8));
    out.insert(out.end(), packet.session.begin(), packet.session.end());
    out.push_back(static_cast<std::uint8_t>(packet.acks.size()));
    for (const std::uint32_t id : packet.acks) {
        put_id(out, id);
    }
    if (!packet.acks.empty()) {
        out.insert(out.end(), packet.acked_session->begin(), packet.acked_session->end());
    }
    // Presence alone decides, not the opcode, so the caller must leave message_id empty for an
    // ACK_V1.
    if (packet.message_id) {
        put_id(out, *packet.message_id);
    }
    out.insert(out.end(), packet.payload.begin(), packet.payload.end());
    return out;
}

std::size_t control_header_length(std::size_t acks) {
    // No acknowledgements give 14 bytes, one gives 26, eight give 50. The message id is counted in
    // each case, so an ACK_V1 is 4 bytes shorter than this.
    return OPCODE_LENGTH + SESSION_ID_LENGTH + ACK_COUNT_LENGTH +
           (acks > 0 ? acks * ID_LENGTH + SESSION_ID_LENGTH : 0) + ID_LENGTH;
}

SessionId probe_session_id(std::span<const std::uint8_t> probe) {
    SessionId id{};
    // A probe under 9 bytes gives an id of zeros instead of an error.
    if (probe.size() >= 1 + SESSION_ID_LENGTH) {
        std::copy_n(probe.begin() + 1, SESSION_ID_LENGTH, id.begin());
    }
    return id;
}

}  // namespace site_assessment
