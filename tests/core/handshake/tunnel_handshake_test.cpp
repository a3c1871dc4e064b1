// The handshake after the first reply, against fake gateways on loopback that
// answer, stay silent, send garbage, split, repeat or overdo their replies,
// over UDP and TCP, through the tests that the suites run.

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

#include "fake_peers.hpp"
#include "handshake/control_packet.hpp"
#include "handshake/handshake_exchange.hpp"
#include "handshake/tcp_frames.hpp"
#include "site_assessment_core/assessment_stopped.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using namespace std::chrono_literals;
using testing::Fd;
using testing::PeerThread;

const SessionId GATEWAY_SESSION{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8};

// A ServerHello record as a TLS 1.3 server starts its reply, echoing the
// ClientHello's session id.
Bytes server_hello_record(const Bytes& session_id = {}) {
    Bytes body{3, 3};
    body.insert(body.end(), 32, 0x5A);  // random
    body.push_back(static_cast<std::uint8_t>(session_id.size()));
    body.insert(body.end(), session_id.begin(), session_id.end());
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
using HelloAnswer =
    std::function<std::vector<Bytes>(const SessionId& client, const ControlPacket& hello)>;

struct GatewayScript {
    HelloAnswer answer;
    bool repeat = false;             // every packet sent twice, the reset included
    bool garbage = false;            // every client packet after the probe answered with junk
    std::size_t drop_above = 0;      // client datagrams longer than this are lost
    bool close_after_reset = false;  // TCP: the connection is closed once the reset is out
    bool trickle = false;            // TCP: every reply after the reset written byte by byte
    std::chrono::milliseconds first_answer_after{0};  // the first ClientHello answered late
};

// The gateway's side of one flow: its packets for each packet of the client.
class GatewayLogic {
  public:
    explicit GatewayLogic(GatewayScript script) : script_(std::move(script)) {}
    GatewayLogic(const GatewayLogic&) = delete;
    GatewayLogic& operator=(const GatewayLogic&) = delete;
    // Held through this base while the UDP or TCP server serves it.
    virtual ~GatewayLogic() = default;
    const GatewayScript& script() const { return script_; }
    // Sizes of the ClientHello packets that arrived.
    std::vector<std::size_t> hellos() const {
        std::lock_guard lock(mutex_);
        return hellos_;
    }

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
            if (hellos_.size() == 1) {
                std::this_thread::sleep_for(script_.first_answer_after);
            }
            out = script_.answer(client, *parsed);
        }
        if (script_.repeat) {
            const auto copy = out;
            out.insert(out.end(), copy.begin(), copy.end());
        }
        return out;
    }

  private:
    GatewayScript script_;
    mutable std::mutex mutex_;
    std::vector<std::size_t> hellos_;
};

bool readable(int socket, int stop) {
    pollfd entries[2] = {{socket, POLLIN, 0}, {stop, POLLIN, 0}};
    return ::poll(entries, 2, -1) > 0 && entries[1].revents == 0;
}

// Serves one script over UDP until destroyed.
class UdpGateway : public GatewayLogic {
  public:
    explicit UdpGateway(GatewayScript script)
        : GatewayLogic(std::move(script)),
          peer_(testing::bind_socket("127.0.0.1", SOCK_DGRAM),
                [this](int socket, int stop) { serve(socket, stop); }) {}
    int port() const { return peer_.port(); }

  private:
    void serve(int socket, int stop) {
        Bytes buffer(65536);
        while (readable(socket, stop)) {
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

    PeerThread peer_;
};

// Serves one script over TCP, one connection at a time, until destroyed.
class TcpGateway : public GatewayLogic {
  public:
    explicit TcpGateway(GatewayScript script)
        : GatewayLogic(std::move(script)), peer_(listener(), [this](int socket, int stop) {
              while (readable(socket, stop)) {
                  const Fd connection(::accept(socket, nullptr, nullptr));
                  if (connection.get() >= 0) {
                      serve(connection.get(), stop);
                  }
              }
          }) {}
    int port() const { return peer_.port(); }

  private:
    static Fd listener() {
        Fd socket = testing::bind_socket("127.0.0.1", SOCK_STREAM);
        if (::listen(socket.get(), 4) != 0) {
            throw std::runtime_error("listen");
        }
        return socket;
    }

    void write_out(int connection, const Bytes& packet, bool trickle) {
        const Bytes framed = wrap_openvpn_tcp_packet(packet);
        const std::size_t step = trickle ? 1 : framed.size();
        for (std::size_t at = 0; at < framed.size(); at += step) {
            ::send(connection, framed.data() + at, std::min(step, framed.size() - at),
                   MSG_NOSIGNAL);
        }
    }

    void serve(int connection, int stop) {
        TcpFrames frames;
        Bytes buffer(4096);
        while (readable(connection, stop)) {
            const ssize_t count = ::recv(connection, buffer.data(), buffer.size(), 0);
            if (count <= 0) {
                return;
            }
            frames.add(std::span(buffer).first(static_cast<std::size_t>(count)));
            while (auto packet = frames.next()) {
                const bool reset =
                    !packet->empty() && (*packet)[0] >> 3 == OPENVPN_OPCODE_HARD_RESET_CLIENT_V2;
                // The reset whole: the probe's single receive must hold it.
                for (const Bytes& reply : respond(*packet)) {
                    write_out(connection, reply, script().trickle && !reset);
                }
                if (reset && script().close_after_reset) {
                    return;
                }
            }
        }
    }

    PeerThread peer_;
};

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t to) {
    return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                 bytes.begin() + static_cast<std::ptrdiff_t>(std::min(to, bytes.size())));
}

struct EdgeCase {
    const char* name;
    bool tcp;
    GatewayScript gateway;
    std::string outcome;
    std::string lost;
    std::size_t hellos;  // ClientHello packets that reached the gateway (at least, for a slow one)

    friend void PrintTo(const EdgeCase& c, std::ostream* out) { *out << c.name; }
};

std::vector<Bytes> answers_at_once(const SessionId& client, const ControlPacket&) {
    return {control(1, server_hello_record(), {1}, client)};
}

std::vector<Bytes> nothing(const SessionId&, const ControlPacket&) { return {}; }

std::vector<Bytes> alert(const SessionId& client, const ControlPacket&) {
    return {control(1, {21, 3, 3, 0, 2, 2, 40}, {1}, client)};
}

// A ServerHello announcing more than any can hold is not waited for.
std::vector<Bytes> overlong_first_message(const SessionId& client, const ControlPacket&) {
    return {control(1, {22, 3, 3, 0x40, 0, 2, 0x01, 0, 0, 3, 3}, {1}, client)};
}

std::vector<EdgeCase> edge_cases() {
    const Bytes hello = server_hello_record();
    // Three packets sent last first: the reply is whole only with all three.
    const HelloAnswer split = [hello](const SessionId& c, const ControlPacket&) {
        return std::vector<Bytes>{control(3, slice(hello, 20, 1000), {}, c),
                                  control(1, slice(hello, 0, 7), {1}, c),
                                  control(2, slice(hello, 7, 20), {}, c)};
    };
    const HelloAnswer overlong_packet = [hello](const SessionId& c, const ControlPacket&) {
        Bytes padded = hello;
        padded.resize(1400, 0);
        return std::vector<Bytes>{control(1, padded, {1}, c)};
    };
    // Only the tail of the reply arrives: the large first packet was lost.
    const HelloAnswer tail_only = [hello](const SessionId& c, const ControlPacket&) {
        return std::vector<Bytes>{control(2, slice(hello, 7, 1000), {}, c)};
    };
    // The reply to the padded ClientHello comes after the small one went out;
    // it echoes the padded one's session id, so nothing was lost.
    const HelloAnswer echoing = [](const SessionId& c, const ControlPacket& client_hello) {
        const Bytes id(client_hello.payload.begin() + 44, client_hello.payload.begin() + 76);
        return std::vector<Bytes>{control(1, server_hello_record(id), {1}, c)};
    };
    return {
        {"udp_answers", false, {.answer = answers_at_once}, "tls-answered", "", 1},
        {"udp_slow_answer_to_the_padded_hello",
         false,
         {.answer = echoing, .first_answer_after = 1700ms},
         "tls-answered",
         "",
         1},
        {"udp_alert", false, {.answer = alert}, "tls-answered", "", 1},
        // Silent after the reset: the padded ClientHello twice, the small one twice.
        {"udp_silent", false, {.answer = nothing}, "cut", "", 4},
        {"udp_garbage", false, {.answer = answers_at_once, .garbage = true}, "cut", "", 0},
        {"udp_split_out_of_order", false, {.answer = split}, "tls-answered", "", 1},
        {"udp_every_packet_twice",
         false,
         {.answer = answers_at_once, .repeat = true},
         "tls-answered",
         "",
         1},
        {"udp_first_message_too_long", false, {.answer = overlong_first_message}, "cut", "", 1},
        {"udp_packet_too_long", false, {.answer = overlong_packet}, "cut", "", 4},
        {"udp_large_client_packets_lost",
         false,
         {.answer = answers_at_once, .drop_above = 1000},
         "large-packets-lost",
         "outbound",
         1},
        {"udp_large_gateway_packets_lost",
         false,
         {.answer = tail_only},
         "large-packets-lost",
         "inbound",
         1},
        {"tcp_answers", true, {.answer = answers_at_once}, "tls-answered", "", 1},
        {"tcp_trickled_split", true, {.answer = split, .trickle = true}, "tls-answered", "", 1},
        {"tcp_every_packet_twice",
         true,
         {.answer = answers_at_once, .repeat = true},
         "tls-answered",
         "",
         1},
        {"tcp_closed_after_reset",
         true,
         {.answer = answers_at_once, .close_after_reset = true},
         "cut",
         "",
         0},
        // One ClientHello over TCP: the stream is reliable.
        {"tcp_silent", true, {.answer = nothing}, "cut", "", 1},
        {"tcp_garbage", true, {.answer = answers_at_once, .garbage = true}, "cut", "", 0},
    };
}

const std::map<std::string, std::string> STATUS_OF_OUTCOME{
    {"tls-answered", "reachable"},
    {"cut", "handshake-blocked"},
    {"large-packets-lost", "large-packets-lost"}};

class FakeGatewayEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(FakeGatewayEdges, EndsAsTheGatewayShows) {
    const EdgeCase& edge = GetParam();
    std::unique_ptr<GatewayLogic> gateway;
    int port = 0;
    if (edge.tcp) {
        auto served = std::make_unique<TcpGateway>(edge.gateway);
        port = served->port();
        gateway = std::move(served);
    } else {
        auto served = std::make_unique<UdpGateway>(edge.gateway);
        port = served->port();
        gateway = std::move(served);
    }
    const auto start = std::chrono::steady_clock::now();
    const TestResult result =
        edge.tcp ? run_tcp_test("127.0.0.1", port) : run_udp_test("127.0.0.1", port);
    const auto took = std::chrono::steady_clock::now() - start;

    EXPECT_EQ(result.status, STATUS_OF_OUTCOME.at(edge.outcome)) << result.message;
    ASSERT_TRUE(result.handshake.has_value());
    EXPECT_EQ(result.handshake->outcome, edge.outcome);
    EXPECT_EQ(result.handshake->lost_direction, edge.lost);
    EXPECT_EQ(result.handshake->large_packet_bytes, 1250);
    ASSERT_EQ(result.families.size(), 1u);
    EXPECT_EQ(result.families.front().status, "reachable") << "the first exchange passed";
    ASSERT_TRUE(result.latency_ms.has_value());
    EXPECT_LT(*result.latency_ms, 500.0) << "the latency is the first reply's";
    const auto hellos = gateway->hellos();
    if (edge.gateway.first_answer_after > 0ms) {
        // Those queued while it waited may be read yet or not.
        EXPECT_GE(hellos.size(), edge.hellos);
    } else {
        EXPECT_EQ(hellos.size(), edge.hellos);
    }
    EXPECT_LE(took, HANDSHAKE_TIMEOUT + 500ms) << "the step keeps its own limit";
    const bool prompt = edge.outcome == "tls-answered" && edge.gateway.first_answer_after == 0ms;
    if (prompt || edge.gateway.close_after_reset) {
        EXPECT_LT(took, 500ms) << "an answer or a closed connection ends the step at once";
    }
    if (edge.gateway.drop_above != 0) {
        ASSERT_EQ(hellos.size(), 1u);
        EXPECT_LT(hellos.front(), 300u) << "only the small ClientHello arrived";
    } else if (!hellos.empty()) {
        // A full control packet with its IP and UDP, or TCP and length, headers.
        EXPECT_EQ(hellos.front(), edge.tcp ? 1250u - 20u - 22u : 1250u - 28u);
    }
}

INSTANTIATE_TEST_SUITE_P(Loopback, FakeGatewayEdges, ::testing::ValuesIn(edge_cases()),
                         [](const ::testing::TestParamInfo<EdgeCase>& info) {
                             return std::string(info.param.name);
                         });

// A stop ends the test while its handshake waits for the gateway.
TEST(HandshakeStep, AStopEndsItWhileItWaits) {
    UdpGateway gateway({.answer = nothing});
    std::stop_source stop;
    std::jthread stopper([&stop] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(run_udp_test("127.0.0.1", gateway.port(), AddressFamily::any, stop.get_token()),
                 AssessmentStopped);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 300ms + 200ms);
}

}  // namespace
}  // namespace site_assessment
