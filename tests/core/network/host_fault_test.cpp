// Faults of the host rather than of a peer: no IPv6, a resolver that cannot be
// reached, no route. Each test builds the faulty host as a network namespace
// (and private resolver files) of its own; they vanish with the process.
#include <errno.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <system_error>

#include "fake_peers.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::TcpBehaviour;
using testing::TcpPeer;
using testing::UdpResponder;

const std::string FAULT_HOSTS =
    "::1 v6only.fault.test\n"
    "::1 dual.fault.test\n"
    "127.0.0.1 dual.fault.test\n"
    "192.0.2.10 far.fault.test\n"
    "2001:db8::10 far.fault.test\n";

std::string system_text(int error_number) { return std::system_category().message(error_number); }

Bytes server_reset() {
    Bytes bytes(14, 0);
    bytes[0] = 0x40;
    return bytes;
}

// Loopback peers on 127.0.0.1 that answer the probe on both transports.
struct AnsweringPeers {
    UdpResponder udp{"127.0.0.1",
                     [](const Bytes&) { return std::optional<Bytes>(server_reset()); }};
    TcpPeer tcp{"127.0.0.1", TcpBehaviour::answer, wrap_openvpn_tcp_packet(server_reset())};
};

void expect_failure(const TestResult& result, const std::string& prefix, int error_number,
                    const std::string& kind) {
    EXPECT_EQ(result.status, "failed");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, prefix + system_text(error_number));
    EXPECT_EQ(result.details, kind);
    ASSERT_TRUE(result.latency_ms);
    EXPECT_LT(*result.latency_ms, 1000.0) << "a local fault is known at once";
}

// Call before any thread starts: mount and network namespaces need that.
#define ENTER_HOST(loopback_up)                                                         \
    if (const auto why = testing::enter_network_namespace(loopback_up); !why.empty()) { \
        GTEST_SKIP() << why;                                                            \
    }

TEST(HostWithoutIpv6, IPv6AddressesFailAsUnreachableAndIPv4StillWorks) {
    ENTER_HOST(true);
    ASSERT_EQ(testing::disable_ipv6(), "");
    ASSERT_TRUE(testing::use_private_hosts(FAULT_HOSTS));
    AnsweringPeers peers;

    expect_failure(run_udp_test("v6only.fault.test", peers.udp.port()),
                   "UDP probe failed: ", EADDRNOTAVAIL, "unreachable");
    expect_failure(run_tcp_test("v6only.fault.test", peers.tcp.port()),
                   "TCP connection failed: ", EADDRNOTAVAIL, "unreachable");

    // Whatever the order, the IPv4 address is reached.
    EXPECT_EQ(run_udp_test("dual.fault.test", peers.udp.port()).status, "reachable");
    EXPECT_EQ(run_tcp_test("dual.fault.test", peers.tcp.port()).status, "reachable");

    const TestResult dns = run_dns_test("dual.fault.test");
    EXPECT_EQ(dns.status, "resolved");
    EXPECT_EQ(dns.message, "OS DNS resolver returned 2 address(es).");
}

struct ResolverCase {
    const char* name;
    std::string nameserver;
    bool silent_listener;  // a resolver that reads queries and never answers
};

TEST(HostWithUnreachableResolver, EveryTestFailsWithTheResolverError) {
    ENTER_HOST(true);
    const std::vector<ResolverCase> cases{
        {"resolver that never answers", "127.0.0.1", true},
        {"nothing listening at the resolver", "127.0.0.1", false},
        {"no route to the resolver", "192.0.2.53", false},
    };
    const std::string description = ::gai_strerror(EAI_AGAIN);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(testing::use_private_resolver("nameserver " + c.nameserver +
                                                  "\noptions timeout:1 attempts:1\n"));
        std::optional<UdpResponder> listener;
        if (c.silent_listener) {
            listener.emplace(
                c.nameserver, [](const Bytes&) { return std::nullopt; }, 53);
        }
        const TestResult dns = run_dns_test("api.fault.test");
        EXPECT_EQ(dns.status, "failed");
        EXPECT_EQ(dns.message, "DNS lookup failed: " + description);
        EXPECT_EQ(dns.details, "resolver");
        const TestResult udp = run_udp_test("gateway.fault.test", 1194);
        EXPECT_EQ(udp.message, "UDP probe failed: " + description);
        EXPECT_EQ(udp.details, "resolver");
        const TestResult tcp = run_tcp_test("gateway.fault.test", 443);
        EXPECT_EQ(tcp.message, "TCP connection failed: " + description);
        EXPECT_EQ(tcp.details, "resolver");
        if (c.silent_listener) {
            EXPECT_FALSE(listener->requests().empty()) << "the resolver was asked";
            EXPECT_GE(*dns.latency_ms, 1000.0) << "it waited for the resolver's time-out";
        }
    }
}

TEST(HostWithoutRoute, TestsFailAsUnreachable) {
    ENTER_HOST(true);
    ASSERT_TRUE(testing::use_private_hosts(FAULT_HOSTS));
    // Both addresses are tried; the last one's error is reported.
    expect_failure(run_udp_test("far.fault.test", 1194), "UDP probe failed: ", ENETUNREACH,
                   "unreachable");
    expect_failure(run_tcp_test("far.fault.test", 443), "TCP connection failed: ", ENETUNREACH,
                   "unreachable");
    const auto [verdict, results] = run_tcp_suite("far.fault.test");
    EXPECT_FALSE(verdict);
    for (const auto& result : results) {
        EXPECT_EQ(result.details, "unreachable");
    }
}

}  // namespace
}  // namespace site_assessment
