#include "handshake/follow_handshake.hpp"

#include <algorithm>

#include "handshake/tcp_frames.hpp"
#include "platform/error_kind.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t IPV4_HEADER = 20;
constexpr std::size_t IPV6_HEADER = 40;
// Above the largest control packet, so a longer datagram shows as too long.
constexpr std::size_t DATAGRAM_LIMIT = 2048;
constexpr std::size_t STREAM_RECEIVE_LIMIT = 4096;

// One side of the exchange on the probe's socket.
class Carrier {
  public:
    Carrier(Socket& socket, bool datagram) : socket_(socket), datagram_(datagram) {}

    void send(const std::vector<Bytes>& packets, Clock::time_point limit) {
        const auto left = [limit] {
            return std::max(std::chrono::milliseconds(1),
                            std::chrono::ceil<std::chrono::milliseconds>(limit - Clock::now()));
        };
        if (datagram_) {
            for (const Bytes& packet : packets) {
                socket_.send_all(packet, left());
            }
            return;
        }
        // In one write: a second small write would wait for the peer's
        // delayed acknowledgement of the first.
        Bytes stream;
        for (const Bytes& packet : packets) {
            const Bytes framed = wrap_openvpn_tcp_packet(packet);
            stream.insert(stream.end(), framed.begin(), framed.end());
        }
        if (!stream.empty()) {
            socket_.send_all(stream, left());
        }
    }

    // The gateway's packets of one receive; nothing when the wait ran out.
    // False once a stream has ended.
    bool receive(Clock::time_point until, std::vector<Bytes>& packets) {
        const auto wait =
            std::max(std::chrono::milliseconds(0),
                     std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now()));
        const auto bytes =
            socket_.receive_once(datagram_ ? DATAGRAM_LIMIT : STREAM_RECEIVE_LIMIT, wait);
        if (!bytes) {
            return true;
        }
        if (datagram_) {
            packets.push_back(*bytes);
            return true;
        }
        if (bytes->empty()) {
            return false;
        }
        add_stream(*bytes, packets);
        return true;
    }

    // Over TCP, what came after the first packet in the probe's receive.
    void add_stream(std::span<const std::uint8_t> bytes, std::vector<Bytes>& packets) {
        frames_.add(bytes);
        while (auto frame = frames_.next()) {
            packets.push_back(std::move(*frame));
        }
    }

  private:
    Socket& socket_;
    bool datagram_;
    TcpFrames frames_;
};

}  // namespace

HandshakeSummary follow_handshake(Socket& socket, bool datagram, int family,
                                  std::span<const std::uint8_t> probe,
                                  std::span<const std::uint8_t> reply) {
    Carrier carrier(socket, datagram);
    std::vector<Bytes> arrived;
    if (datagram) {
        arrived.emplace_back(reply.begin(), reply.end());
    } else {
        carrier.add_stream(reply, arrived);
    }
    const HandshakeLink link{datagram, family == AF_INET6 ? IPV6_HEADER : IPV4_HEADER};
    auto exchange = arrived.empty() ? std::nullopt
                                    : HandshakeExchange::after_reset(probe, arrived.front(), link);
    if (!exchange) {
        return {};
    }
    const auto limit = Clock::now() + HANDSHAKE_TIMEOUT;
    try {
        carrier.send(exchange->start(Clock::now()), limit);
        arrived.erase(arrived.begin());
        bool open = true;
        while (!exchange->done() && Clock::now() < limit) {
            for (const Bytes& packet : arrived) {
                carrier.send(exchange->receive(packet), limit);
            }
            arrived.clear();
            if (!open || exchange->done()) {
                break;
            }
            carrier.send(exchange->tick(Clock::now()), limit);
            open = carrier.receive(std::min(limit, exchange->next_tick()), arrived);
        }
    } catch (const SocketError&) {
        // Refused, reset or unreachable: the flow was cut; what came counts.
    }
    return exchange->summary();
}

}  // namespace site_assessment
