#include "handshake/handshake_exchange.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "handshake/client_hello.hpp"

namespace site_assessment {

namespace {

using std::chrono::milliseconds;

constexpr std::size_t UDP_HEADER = 8;
constexpr std::size_t TCP_HEADER = 20;
constexpr std::size_t TCP_LENGTH_PREFIX = 2;
// The gateway's packets held ahead of a missing one, as its send window allows.
constexpr std::uint32_t RECEIVE_WINDOW = 8;
// What the step reads of the gateway at most: its first TLS reply fits easily.
constexpr std::size_t MAX_STREAM = 8192;
constexpr int MAX_PACKETS_RECEIVED = 64;

// Over UDP, inside the step's limit: the padded ClientHello again, then a
// small one, then that again. A real gateway retransmits after 2 s, so this
// is well before anything of its own would come twice.
enum class Action { resend, small_hello };
struct Scheduled {
    milliseconds at;
    Action action;
};
constexpr std::array<Scheduled, 3> DATAGRAM_SCHEDULE{{{milliseconds(750), Action::resend},
                                                      {milliseconds(1500), Action::small_hello},
                                                      {milliseconds(2250), Action::resend}}};

std::size_t transport_overhead(const HandshakeLink& link) {
    return link.ip_header + (link.datagram ? UDP_HEADER : TCP_HEADER + TCP_LENGTH_PREFIX);
}

bool acknowledges(const ControlPacket& packet, std::uint32_t id, const SessionId& session) {
    return packet.acked_session == session &&
           std::find(packet.acks.begin(), packet.acks.end(), id) != packet.acks.end();
}

}  // namespace

std::optional<HandshakeExchange> HandshakeExchange::after_reset(std::span<const std::uint8_t> probe,
                                                                std::span<const std::uint8_t> reply,
                                                                HandshakeLink link) {
    const auto reset = parse_control_packet(reply);
    // The probe's message id is 0; a gateway's reset acknowledges it.
    const SessionId client = probe_session_id(probe);
    if (!reset || reset->opcode != OPENVPN_OPCODE_HARD_RESET_SERVER_V2 ||
        !acknowledges(*reset, 0, client)) {
        return std::nullopt;
    }
    return HandshakeExchange(client, *reset, link);
}

HandshakeExchange::HandshakeExchange(SessionId client, const ControlPacket& reset,
                                     HandshakeLink link)
    : client_(client), gateway_(reset.session), reset_id_(*reset.message_id), link_(link) {}

Bytes HandshakeExchange::hello_packet(const Bytes& hello) const {
    // Every ClientHello packet acknowledges the reset too: over UDP the
    // gateway makes its session only from a packet that echoes its id, and a
    // lost ACK_V1 must not leave it without one.
    return encode_control_packet(
        ControlPacket{OPENVPN_OPCODE_CONTROL_V1, client_, {reset_id_}, gateway_, 1, hello});
}

Bytes HandshakeExchange::ack_packet(std::vector<std::uint32_t> ids) const {
    return encode_control_packet(
        ControlPacket{OPENVPN_OPCODE_ACK_V1, client_, std::move(ids), gateway_, std::nullopt, {}});
}

std::vector<Bytes> HandshakeExchange::sent(std::vector<Bytes> packets) {
    counts_.packets_sent += static_cast<int>(packets.size());
    return packets;
}

std::vector<Bytes> HandshakeExchange::start(Clock::time_point now) {
    started_ = now;
    const std::size_t payload =
        MAX_CONTROL_PACKET - transport_overhead(link_) - control_header_length(1);
    const Bytes hello = build_client_hello(payload);
    large_session_id_ = client_hello_session_id(hello);
    hello_ = hello_packet(hello);
    counts_.large_packet_bytes = transport_overhead(link_) + hello_.size();
    return sent({ack_packet({reset_id_}), hello_});
}

void HandshakeExchange::take_payload(std::uint32_t id, Bytes payload) {
    if (id >= next_id_ && id - next_id_ < RECEIVE_WINDOW) {
        early_.try_emplace(id, std::move(payload));
    }
    for (auto next = early_.find(next_id_); next != early_.end(); next = early_.find(next_id_)) {
        const std::size_t room = MAX_STREAM - stream_.size();
        const auto& bytes = next->second;
        stream_.insert(stream_.end(), bytes.begin(),
                       bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
        early_.erase(next);
        ++next_id_;
    }
    reply_ = classify_tls_reply(stream_);
    if (reply_ == TlsReply::incomplete && stream_.size() == MAX_STREAM) {
        reply_ = TlsReply::not_tls;
    }
    large_answered_ = echoed_session_id(stream_) == large_session_id_;
}

std::vector<Bytes> HandshakeExchange::receive(std::span<const std::uint8_t> bytes) {
    const auto packet = parse_control_packet(bytes);
    if (done() || !packet || packet->session != gateway_ ||
        (!packet->acks.empty() && packet->acked_session != client_)) {
        return {};
    }
    if (++counts_.packets_received >= MAX_PACKETS_RECEIVED) {
        gave_up_ = true;
        return {};
    }
    if (acknowledges(*packet, 1, client_)) {
        hello_arrived_ = true;
    }
    if (packet->opcode == OPENVPN_OPCODE_ACK_V1) {
        return {};
    }
    if (packet->opcode == OPENVPN_OPCODE_CONTROL_V1) {
        hello_arrived_ = true;
        take_payload(*packet->message_id, packet->payload);
        if (done()) {
            return {};  // nothing after the gateway's first TLS reply
        }
    }
    // Every packet is acknowledged, a repeated one too (our acknowledgement
    // was lost), and a repeated reset.
    return sent({ack_packet({*packet->message_id})});
}

std::vector<Bytes> HandshakeExchange::tick(Clock::time_point now) {
    std::vector<Bytes> due;
    if (!link_.datagram) {
        return due;
    }
    while (step_ < DATAGRAM_SCHEDULE.size() && now >= started_ + DATAGRAM_SCHEDULE[step_].at) {
        const Action action = DATAGRAM_SCHEDULE[step_++].action;
        if (done() || hello_arrived_) {
            continue;
        }
        if (action == Action::small_hello) {
            hello_ = hello_packet(build_client_hello(0));
            small_hello_ = true;
        }
        due.push_back(hello_);
    }
    return sent(std::move(due));
}

HandshakeExchange::Clock::time_point HandshakeExchange::next_tick() const {
    const auto limit = started_ + HANDSHAKE_TIMEOUT;
    if (link_.datagram && step_ < DATAGRAM_SCHEDULE.size()) {
        return std::min(limit, started_ + DATAGRAM_SCHEDULE[step_].at);
    }
    return limit;
}

bool HandshakeExchange::done() const { return reply_ != TlsReply::incomplete || gave_up_; }

HandshakeSummary HandshakeExchange::summary() const {
    HandshakeSummary summary = counts_;
    const bool answered = reply_ == TlsReply::server_hello || reply_ == TlsReply::alert;
    if (answered && (!small_hello_ || large_answered_)) {
        summary.outcome = HandshakeOutcome::tls_answered;
    } else if (answered) {
        summary.outcome = HandshakeOutcome::large_packets_lost;
        summary.lost = LostDirection::outbound;
    } else if (reply_ == TlsReply::incomplete && !gave_up_ && hello_arrived_) {
        // The ClientHello arrived, but what the gateway sent back did not.
        summary.outcome = HandshakeOutcome::large_packets_lost;
        summary.lost = small_hello_ ? LostDirection::both : LostDirection::inbound;
    } else {
        summary.outcome = HandshakeOutcome::cut;
    }
    return summary;
}

}  // namespace site_assessment
