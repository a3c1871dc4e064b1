#pragma once

// The client's side of the control channel from the gateway's reset to its
// first TLS reply, without sockets: packets in, packets to send out.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "handshake/control_packet.hpp"
#include "handshake/tls_reply.hpp"

namespace site_assessment {

// What the step after the first reply saw.
enum class HandshakeOutcome {
    not_tried,           // no plain reset to go on from
    tls_answered,        // the gateway's TLS answered the padded ClientHello
    cut,                 // nothing came back past the first exchange
    large_packets_lost,  // only small packets got through
};

// Which way large packets were lost, for large_packets_lost.
enum class LostDirection { none, outbound, inbound, both };

struct HandshakeSummary {
    HandshakeOutcome outcome = HandshakeOutcome::not_tried;
    int packets_sent = 0;      // ours in this step, retransmissions included
    int packets_received = 0;  // well-formed packets of the gateway's session
    LostDirection lost = LostDirection::none;
    // The padded ClientHello's packet with its IP and transport headers.
    std::size_t large_packet_bytes = 0;
};

// How the exchange is carried.
struct HandshakeLink {
    bool datagram;          // UDP: retransmissions and a small second ClientHello
    std::size_t ip_header;  // 20 for IPv4, 40 for IPv6
};

inline constexpr std::chrono::milliseconds HANDSHAKE_TIMEOUT{3000};

class HandshakeExchange {
  public:
    using Clock = std::chrono::steady_clock;

    // Nothing when `reply` is not a gateway's reset that acknowledges `probe`.
    static std::optional<HandshakeExchange> after_reset(std::span<const std::uint8_t> probe,
                                                        std::span<const std::uint8_t> reply,
                                                        HandshakeLink link);

    // The acknowledgement of the reset and the padded ClientHello.
    std::vector<Bytes> start(Clock::time_point now);
    // What to answer a packet of the gateway with.
    std::vector<Bytes> receive(std::span<const std::uint8_t> packet);
    // Retransmissions and the small ClientHello that are due by `now`.
    std::vector<Bytes> tick(Clock::time_point now);
    Clock::time_point next_tick() const;
    bool done() const;
    HandshakeSummary summary() const;

  private:
    HandshakeExchange(SessionId client, const ControlPacket& reset, HandshakeLink link);

    Bytes hello_packet(const Bytes& hello) const;
    Bytes ack_packet(std::vector<std::uint32_t> ids) const;
    void take_payload(std::uint32_t id, Bytes payload);
    std::vector<Bytes> sent(std::vector<Bytes> packets);

    SessionId client_;
    SessionId gateway_;
    std::uint32_t reset_id_;
    HandshakeLink link_;
    Clock::time_point started_{};
    std::size_t step_ = 0;  // the next entry of the retransmission schedule
    Bytes hello_;           // the ClientHello packet in flight
    bool small_hello_ = false;
    Bytes large_session_id_;       // what a reply to the padded ClientHello echoes
    bool large_answered_ = false;  // the reply echoed it: a slow answer, not a lost packet
    bool hello_arrived_ = false;   // acknowledged, or answered with control packets
    std::uint32_t next_id_ = 1;    // the gateway's next packet in stream order
    std::map<std::uint32_t, Bytes> early_{};
    Bytes stream_{};
    TlsReply reply_ = TlsReply::incomplete;
    bool gave_up_ = false;  // the gateway sent more than the step reads
    HandshakeSummary counts_{};
};

}  // namespace site_assessment
