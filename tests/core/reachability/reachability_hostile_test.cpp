// Tunnel-port peers that misbehave on purpose: each test must end with a clear
// result within its time-outs and read no more than its receive limit.
#include <gtest/gtest.h>

#include "fake_peers.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::TcpBehaviour;
using testing::TcpPeer;

Bytes packet(std::uint8_t first_byte, std::size_t length) {
    Bytes bytes(length, 0);
    bytes[0] = first_byte;
    return bytes;
}

TEST(HostileUdpPeer, FloodOfLargeRepliesGivesOneCappedReceive) {
    testing::UdpFlood peer("127.0.0.1", packet(0x40, 9000));
    const TestResult result = run_udp_test("127.0.0.1", peer.port());
    EXPECT_EQ(result.status, "reachable");
    EXPECT_EQ(result.message, "UDP probe received server-reset.");
    EXPECT_EQ(result.details, "bytes=1024");
    ASSERT_TRUE(result.latency_ms);
    EXPECT_LT(*result.latency_ms, 1000.0);
    EXPECT_EQ(peer.requests(), 1U) << "one probe, however many replies";
}

struct HostileTcpCase {
    const char* name;
    TcpBehaviour behaviour;
    Bytes answer;
    std::string status;
    std::string message;
    std::string details;
};

TEST(HostileTcpPeer, EndsAfterTheSingleReceive) {
    const Bytes framed_reset = wrap_openvpn_tcp_packet(packet(0x40, 14));
    const std::vector<HostileTcpCase> cases{
        // The first byte alone is no packet; the test does not wait for more.
        {"one byte a second", TcpBehaviour::trickle, framed_reset, "unexpected-response",
         "TCP socket returned non-OpenVPN data (short-response).", "bytes=1"},
        {"endless stream of packets", TcpBehaviour::flood, framed_reset, "reachable",
         "TCP probe received server-reset.", ""},
        // A length prefix of 65,535 does not make the test read on.
        {"endless stream of garbage", TcpBehaviour::flood, Bytes(65536, 0xFF),
         "unexpected-response", "TCP socket returned non-OpenVPN data (short-response).", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer("127.0.0.1", c.behaviour, c.answer);
        const TestResult result = run_tcp_test("127.0.0.1", peer.port());
        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.message, c.message);
        if (!c.details.empty()) {
            EXPECT_EQ(result.details, c.details);
        } else {
            ASSERT_EQ(result.details.rfind("bytes=", 0), 0U) << result.details;
            const int bytes = std::stoi(result.details.substr(6));
            EXPECT_GT(bytes, 0);
            EXPECT_LE(bytes, 4096) << "never more than one capped receive";
        }
        ASSERT_TRUE(result.latency_ms);
        EXPECT_LT(*result.latency_ms, 1000.0);
    }
}

}  // namespace
}  // namespace site_assessment
