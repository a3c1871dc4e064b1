/*
 * Runs the UDP and TCP probes against peers in the same process, first one by one and then all
 * together, and checks the status each ends with: reachable for an answer, inconclusive for UDP
 * silence, failed for a refused connection. The peers are locals that serve until the test body
 * ends, so they outlive the probes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loopback_peers.hpp"
#include "probe/probe_transport.hpp"
#include "reachability/concurrent_probes.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::LoopbackPeer;

const std::string LOOPBACK = "127.0.0.1";

TEST(WindowsProbes, ReachableGatewayOverUdpAndTcp) {
    const LoopbackPeer udp(LoopbackPeer::Kind::udp_answering);
    const LoopbackPeer tcp(LoopbackPeer::Kind::tcp_answering);
    const TestResult over_udp = run_udp_test(LOOPBACK, udp.port());
    EXPECT_EQ(over_udp.status, "reachable") << over_udp.message;
    EXPECT_TRUE(over_udp.ok);
    const TestResult over_tcp = run_tcp_test(LOOPBACK, tcp.port());
    EXPECT_EQ(over_tcp.status, "reachable") << over_tcp.message;
}

TEST(WindowsProbes, SilentUdpPortIsInconclusive) {
    const LoopbackPeer silent(LoopbackPeer::Kind::udp_silent);
    const TestResult result = run_udp_test(LOOPBACK, silent.port());
    // Silence proves neither success nor failure over UDP: the probe or its answer may have been
    // dropped on the way.
    EXPECT_EQ(result.status, "inconclusive") << result.message;
}

// Winsock's non-blocking connect reports a refusal only in select's
// exception set; a wait on writability alone would run into the time-out.
TEST(WindowsProbes, RefusedTcpPortFailsAsRefusedAtOnce) {
    const TestResult result = run_tcp_test(LOOPBACK, testing::closed_tcp_port());
    EXPECT_EQ(result.status, "failed") << result.message;
    EXPECT_EQ(result.details, "refused") << result.message;
    // This must be an ASSERT, which ends the test, because the next check dereferences the
    // optional.
    ASSERT_TRUE(result.latency_ms.has_value());
    EXPECT_LT(*result.latency_ms, 2000.0) << "a refusal is no time-out";
}

TEST(WindowsProbes, ProbesAtOnceSettleEachTheirOwnWay) {
    const LoopbackPeer udp(LoopbackPeer::Kind::udp_answering);
    const LoopbackPeer silent(LoopbackPeer::Kind::udp_silent);
    const LoopbackPeer tcp(LoopbackPeer::Kind::tcp_answering);
    // One target for each outcome, so that a silent peer waiting for its time-out runs beside
    // targets that settle quickly and must not change their results.
    const std::vector<ProbeTarget> targets{{&UDP_TRANSPORT, LOOPBACK, udp.port()},
                                           {&UDP_TRANSPORT, LOOPBACK, silent.port()},
                                           {&TCP_TRANSPORT, LOOPBACK, tcp.port()},
                                           {&TCP_TRANSPORT, LOOPBACK, testing::closed_tcp_port()}};
    const std::vector<FamilyResult> results = probe_at_once(targets, {});
    // The size is asserted before indexing, as reading past the end is undefined. Results are
    // expected in the order of the targets, not in the order they finish: results[3] belongs to
    // the closed port even though a refusal may come before the silent peer's time-out.
    ASSERT_EQ(results.size(), 4U);
    EXPECT_EQ(results[0].status, "reachable");
    EXPECT_EQ(results[1].status, "inconclusive");
    EXPECT_EQ(results[2].status, "reachable");
    EXPECT_EQ(results[3].status, "failed");
}

}  // namespace
}  // namespace site_assessment
