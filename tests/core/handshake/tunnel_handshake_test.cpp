// The handshake after the first reply, against fake gateways on loopback that
// answer, stay silent, send garbage, split, repeat or overdo their replies.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <mutex>

#include "fake_peers.hpp"
#include "handshake/control_packet.hpp"
#include "handshake/follow_handshake.hpp"
#include "handshake/handshake_exchange.hpp"
#include "probe/socket.hpp"
#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {
namespace {

using namespace std::chrono_literals;
using testing::Fd;
using testing::PeerThread;

const SessionId GATEWAY_SESSION{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

// A ServerHello record as a TLS 1.3 server starts its reply.
Bytes server_hello_record() {
    Bytes body{3, 3};
    body.insert(body.end(), 32, 0x5A);  // random
    body.push_back(0);                  // session id
    body.insert(body.end(), {0x13, 0x02, 0});
    const auto length = static_cast<std::uint8_t>(body.size());
    Bytes record{22, 3, 3, 0, static_cast<std::uint8_t>(length + 4), 2, 0, 0, length};
    record.resize(record.size() + body.size());
    std::copy(body.begin(), body.end(), record.end() - length);
    return record;
}

Bytes control(std::uint32_t id, Bytes payload, std::vector<std::uint32_t> acks,
              const SessionId& client) {
    return encode_control_packet(ControlPacket{OPENVPN_OPCODE_CONTROL_V1, GATEWAY_SESSION,
                                               std::move(acks), client, id, std::move(payload)});
}

// What a fake gateway does with the client's ClientHello packet (message id 1):
// the packets it sends back. The reset and the rest are the same for all.
using HelloAnswer = std::function<std::vector<Bytes>(const SessionId& client)>;

struct GatewayScript {
    HelloAnswer answer;
    bool repeat = false;         // every packet sent twice, the reset included
    bool garbage = false;        // every client packet after the probe answered with junk
    std::size_t drop_above = 0;  // client datagrams longer than this are lost
};

// Serves one script over UDP until destroyed.
class UdpGateway {
  public:
    explicit UdpGateway(GatewayScript script)
        : script_(std::move(script)),
          peer_(testing::bind_socket("127.0.0.1", SOCK_DGRAM),
                [this](int socket, int stop) { serve(socket, stop); }) {}
    int port() const { return peer_.port(); }
    // Sizes of the ClientHello packets that arrived.
    std::vector<std::size_t> hellos() const {
        std::lock_guard lock(mutex_);
        return hellos_;
    }

  private:
    void serve(int socket, int stop) {
        Bytes buffer(65536);
        for (;;) {
            pollfd entries[2] = {{socket, POLLIN, 0}, {stop, POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 || entries[1].revents != 0) {
                return;
            }
            sockaddr_storage from{};
            socklen_t length = sizeof from;
            const ssize_t count = ::recvfrom(socket, buffer.data(), buffer.size(), 0,
                                             reinterpret_cast<sockaddr*>(&from), &length);
            if (count < 0) {
                continue;
            }
            for (const Bytes& reply : respond(Bytes(buffer.begin(), buffer.begin() + count))) {
                ::sendto(socket, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from),
                         length);
            }
        }
    }

    // The gateway's packets for one packet of the client.
    std::vector<Bytes> respond(const Bytes& packet) {
        std::vector<Bytes> out;
        if (script_.drop_above != 0 && packet.size() > script_.drop_above) {
            return out;
        }
        const SessionId client = probe_session_id(packet);
        if (!packet.empty() && packet[0] >> 3 == OPENVPN_OPCODE_HARD_RESET_CLIENT_V2) {
            out.push_back(encode_control_packet(ControlPacket{
                OPENVPN_OPCODE_HARD_RESET_SERVER_V2, GATEWAY_SESSION, {0}, client, 0, {}}));
        } else if (script_.garbage) {
            out.push_back(Bytes(40, 0x77));
        } else if (const auto parsed = parse_control_packet(packet);
                   parsed && parsed->opcode == OPENVPN_OPCODE_CONTROL_V1 &&
                   parsed->message_id == 1u) {
            std::lock_guard lock(mutex_);
            hellos_.push_back(packet.size());
            out = script_.answer(client);
        }
        if (script_.repeat) {
            const auto copy = out;
            out.insert(out.end(), copy.begin(), copy.end());
        }
        return out;
    }

    GatewayScript script_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> hellos_;
    PeerThread peer_;
};

HandshakeSummary probe_and_follow(int port) {
    const Endpoint peer = endpoint_of("127.0.0.1", port);
    Socket socket = Socket::open(peer.family, SOCK_DGRAM);
    socket.connect(peer, 2s);
    const Bytes probe = build_openvpn_reset_packet();
    socket.send_all(probe, 2s);
    const auto reply = socket.receive_once(1024, 2s);
    if (!reply) {
        throw std::runtime_error("the fake gateway did not answer the probe");
    }
    return follow_handshake(socket, true, peer.family, probe, *reply);
}

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
}

struct EdgeCase {
    const char* name;
    GatewayScript gateway;
    HandshakeOutcome outcome;
    LostDirection lost;
    std::size_t hellos;  // ClientHello packets that reached the gateway

    friend void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<Bytes> answers_at_once(const SessionId& client) {
    return {control(1, server_hello_record(), {1}, client)};
}

std::vector<Bytes> nothing(const SessionId&) { return {}; }

std::vector<EdgeCase> edge_cases() {
    const Bytes hello = server_hello_record();
    using enum HandshakeOutcome;
    using enum LostDirection;
    std::vector<EdgeCase> cases;
    cases.push_back({"answers", {.answer = answers_at_once}, tls_answered, none, 1});
    cases.push_back(
        {"alert",
         {.answer =
              [](const SessionId& c) {
                  return std::vector<Bytes>{control(1, {21, 3, 3, 0, 2, 2, 40}, {1}, c)};
              }},
         tls_answered,
         none,
         1});
    // Silent after the reset: the padded ClientHello twice, the small one twice.
    cases.push_back({"silent", {.answer = nothing}, cut, none, 4});
    cases.push_back({"garbage", {.answer = answers_at_once, .garbage = true}, cut, none, 0});
    // Three packets sent last first: the reply is whole only with all three.
    cases.push_back({"split out of order",
                     {.answer =
                          [hello](const SessionId& c) {
                              return std::vector<Bytes>{control(3, slice(hello, 20, 1000), {}, c),
                                                        control(1, slice(hello, 0, 7), {1}, c),
                                                        control(2, slice(hello, 7, 20), {}, c)};
                          }},
                     tls_answered,
                     none,
                     1});
    cases.push_back(
        {"every packet twice", {.answer = answers_at_once, .repeat = true}, tls_answered, none, 1});
    // A ServerHello announcing more than any can hold is not waited for.
    cases.push_back({"first message too long",
                     {.answer =
                          [](const SessionId& c) {
                              return std::vector<Bytes>{
                                  control(1, {22, 3, 3, 0x40, 0, 2, 0x01, 0, 0, 3, 3}, {1}, c)};
                          }},
                     cut,
                     none,
                     1});
    cases.push_back({"packet too long",
                     {.answer =
                          [hello](const SessionId& c) {
                              Bytes padded = hello;
                              padded.resize(1400, 0);
                              return std::vector<Bytes>{control(1, padded, {1}, c)};
                          }},
                     cut,
                     none,
                     4});
    cases.push_back({"large client packets lost",
                     {.answer = answers_at_once, .drop_above = 1000},
                     large_packets_lost,
                     outbound,
                     1});
    // Only the tail of the reply arrives: the large first packet was lost.
    cases.push_back({"large gateway packets lost",
                     {.answer =
                          [hello](const SessionId& c) {
                              return std::vector<Bytes>{control(2, slice(hello, 7, 1000), {}, c)};
                          }},
                     large_packets_lost,
                     inbound,
                     1});
    return cases;
}

class FakeGatewayEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FakeGatewayEdges, EndsAsTheGatewayShows) {
    const EdgeCase& edge = GetParam();
    UdpGateway server(edge.gateway);
    const auto start = std::chrono::steady_clock::now();
    const HandshakeSummary summary = probe_and_follow(server.port());
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(summary.outcome, edge.outcome);
    EXPECT_EQ(summary.lost, edge.lost);
    EXPECT_EQ(summary.large_packet_bytes, 1250u);
    const auto hellos = server.hellos();
    EXPECT_EQ(hellos.size(), edge.hellos);
    EXPECT_LE(took, HANDSHAKE_TIMEOUT + 500ms) << "the step keeps its own limit";
    if (summary.outcome == HandshakeOutcome::tls_answered) {
        EXPECT_LT(took, 500ms) << "an answering gateway ends the step at once";
        ASSERT_FALSE(hellos.empty());
        EXPECT_EQ(hellos.front(), 1250u - 28u) << "padded to a full control packet";
    }
}

INSTANTIATE_TEST_SUITE_P(Udp, FakeGatewayEdges, ::testing::ValuesIn(edge_cases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             std::string name = info.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace site_assessment
