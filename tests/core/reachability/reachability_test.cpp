/*
 * Runs the UDP, TCP and DNS tests and the two port suites against fake peers on loopback, and
 * compares status, message, details and latency with exact expectations. Names with several
 * addresses come from a private hosts file that main installs before the tests; tests that need it
 * skip when it is not in use. Where the order of addresses matters, a test asks the resolver first
 * and then places its peers accordingly. The time-outs are the real ones, 2 s for UDP and 3 s for
 * TCP, so the tests with silent peers take seconds.
 */
#include "site_assessment_core/reachability.hpp"

#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <stop_token>
#include <system_error>
#include <thread>

#include "fake_peers.hpp"
#include "platform/error_kind.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "without_sockets.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::FullListener;
using testing::TcpBehaviour;
using testing::TcpPeer;
using testing::UdpResponder;

// Names that only this test binary resolves (see main).
const std::string PAIR_NAME = "pair.reachability.test";
// Listed twice with the same address, to show that duplicates are merged.
const std::string TWICE_NAME = "twice.reachability.test";
// Two IPv4 addresses and one IPv6 address, all distinct, so a lookup must count three.
const std::string THREE_NAME = "three.reachability.test";
const std::string SUITE_NAME = "suite.reachability.test";
// The suites probe set port numbers, so their peers cannot take whichever port is free. No other
// test name shares this address.
const std::string SUITE_ADDRESS = "127.0.0.7";
// Left out of TEST_HOSTS so that its lookup fails; the .test domain is reserved and has no public
// entries.
const std::string MISSING_NAME = "missing.reachability.test";
// One address of each family, for the case where the computer has no sockets of the first one.
const std::string MIXED_NAME = "mixed.reachability.test";
const std::string TEST_HOSTS =
    "127.0.0.2 pair.reachability.test\n"
    "127.0.0.3 pair.reachability.test\n"
    "127.0.0.4 twice.reachability.test\n"
    "127.0.0.4 twice.reachability.test\n"
    "127.0.0.5 three.reachability.test\n"
    "127.0.0.6 three.reachability.test\n"
    "::1 three.reachability.test\n"
    "127.0.0.7 suite.reachability.test\n"
    "::1 mixed.reachability.test\n"
    "127.0.0.8 mixed.reachability.test\n";

// Set in main before the tests run, and read through the macro below.
bool private_hosts_in_use = false;

// This has to be a macro: GTEST_SKIP returns from the function it stands in, so inside a helper it
// would leave only the helper and the test would go on.
#define REQUIRE_PRIVATE_HOSTS()                                                  \
    if (!private_hosts_in_use) {                                                 \
        GTEST_SKIP() << "needs root for a private /etc/hosts (mount namespace)"; \
    }

// The length must be at least 1, because the first byte is written without a check. That byte
// carries the opcode in its upper five bits: 0x28 is 5 (ack), 0x20 is 4 (control) and 0x40 is 8
// (server-reset).
Bytes packet(std::uint8_t first_byte, std::size_t length) {
    Bytes bytes(length, 0);
    bytes[0] = first_byte;
    return bytes;
}

// The lambda keeps its own copy of the reply, so a temporary may be passed. An empty reply still
// counts as one: always({}) sends a datagram of 0 bytes, unlike never, which sends nothing.
UdpResponder::Reply always(Bytes reply) {
    return [reply](const Bytes&) { return std::optional<Bytes>(reply); };
}

// The peer still records the request, so a test can tell a silent port from one that was not
// probed.
std::optional<Bytes> never(const Bytes&) { return std::nullopt; }

// The wording of system errors depends on the platform, so expectations take it from the same
// source and do not spell it out.
std::string system_text(int error_number) { return std::system_category().message(error_number); }

// The test-name order the resolver gives; each fake takes its place in it.
std::vector<std::string> pair_addresses() {
    auto addresses = resolve_addresses(PAIR_NAME);
    EXPECT_EQ(addresses.size(), 2U);
    return addresses;
}

void expect_one_decimal(const TestResult& result) {
    ASSERT_TRUE(result.latency_ms.has_value());
    EXPECT_GE(*result.latency_ms, 0.0);
    // Ten times a value with one decimal is a whole number: 12.3 gives 123 and passes, while 12.34
    // gives 123.4 and is off by 0.4. The tolerance only allows for binary rounding.
    EXPECT_NEAR(*result.latency_ms * 10, std::round(*result.latency_ms * 10), 1e-6);
}

// The fields every probe result carries, for a reply that came at once.
void expect_prompt_result(const TestResult& result, const std::string& kind,
                          const std::string& address, int port, const std::string& status,
                          const std::string& message, const std::string& details) {
    EXPECT_EQ(result.kind, kind);
    EXPECT_EQ(result.target, address);
    EXPECT_EQ(result.port, port);
    EXPECT_EQ(result.status, status);
    // This equality holds for answers and failures, but not for time-outs while waiting for a
    // reply: those have ok set with another status, so their tests check the fields one by one.
    EXPECT_EQ(result.ok, status == "reachable");
    EXPECT_EQ(result.message, message);
    EXPECT_EQ(result.details, details);
    expect_one_decimal(result);
    EXPECT_LT(*result.latency_ms, 1000.0) << "answered at once, not after the time-out";
}

// These words are what a failed result carries in its details, so changing one changes the
// results.
TEST(ErrorKind, WordsAreStable) {
    const std::vector<std::pair<ErrorKind, std::string_view>> words{
        {ErrorKind::resolver, "resolver"}, {ErrorKind::noaddress, "noaddress"},
        {ErrorKind::timeout, "timeout"},   {ErrorKind::refused, "refused"},
        {ErrorKind::reset, "reset"},       {ErrorKind::unreachable, "unreachable"},
        {ErrorKind::system, "system"},
    };
    for (const auto& [kind, word] : words) {
        EXPECT_EQ(error_kind_word(kind), word);
    }
    // Several error numbers share a kind: no route to the host or network and an unavailable local
    // address are all unreachable, and a broken pipe counts as a reset. An unsupported address
    // family has no kind of its own and falls to system.
    EXPECT_EQ(error_kind_of_errno(EHOSTUNREACH), ErrorKind::unreachable);
    EXPECT_EQ(error_kind_of_errno(ENETUNREACH), ErrorKind::unreachable);
    EXPECT_EQ(error_kind_of_errno(EADDRNOTAVAIL), ErrorKind::unreachable);
    EXPECT_EQ(error_kind_of_errno(EPIPE), ErrorKind::reset);
    EXPECT_EQ(error_kind_of_errno(EAFNOSUPPORT), ErrorKind::system);
}

struct UdpReplyCase {
    const char* name;
    std::string address;
    // Gets the request, which lets the echo case send the probe itself back.
    std::function<std::optional<Bytes>(const Bytes&)> reply;
    std::string status;
    std::string message;
    std::string details;
};

TEST(UdpTest, ClassifiesTheSingleReply) {
    // The details give the bytes received, not sent: the receive is capped at 1,024, so a datagram
    // of 1,500 still classifies by its first byte but reports 1,024. The echo is the probe's own
    // 0x38, opcode 7, which is a reply but not an expected one.
    const std::vector<UdpReplyCase> cases{
        {"ack", "127.0.0.1", always(packet(0x28, 22)), "reachable", "UDP probe received ack.",
         "bytes=22"},
        {"server reset over IPv6", "::1", always(packet(0x40, 26)), "reachable",
         "UDP probe received server-reset.", "bytes=26"},
        {"control", "127.0.0.1", always(packet(0x20, 40)), "reachable",
         "UDP probe received control.", "bytes=40"},
        {"echo of the probe", "127.0.0.1", [](const Bytes& request) { return request; },
         "unexpected-response", "UDP socket returned non-OpenVPN data (opcode-7).", "bytes=18"},
        {"empty datagram", "::1", always({}), "unexpected-response",
         "UDP socket returned non-OpenVPN data (empty-response).", "bytes=0"},
        {"oversized datagram", "127.0.0.1", always(packet(0x40, 1500)), "reachable",
         "UDP probe received server-reset.", "bytes=1024"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new peer for each case starts with no requests, which the count below relies on.
        UdpResponder peer(c.address, c.reply);
        const TestResult result = run_udp_test(c.address, peer.port());
        expect_prompt_result(result, "UDP", c.address, peer.port(), c.status, c.message, c.details);
        EXPECT_EQ(result.addresses_tried, std::vector<std::string>{c.address});

        const auto requests = peer.requests();
        // Fatal, because the next lines index the first request.
        ASSERT_EQ(requests.size(), 1U) << "one datagram per test";
        EXPECT_EQ(requests[0].size(), 18U);
        EXPECT_EQ(requests[0][0], 0x38);
    }
}

TEST(UdpTest, PortUnreachableIsARefusal) {
    const std::string address = "127.0.0.1";
    // With no socket on the port, the kernel answers the probe with an ICMP port unreachable,
    // which reaches the sender as ECONNREFUSED.
    const int port = testing::closed_port(address, SOCK_DGRAM);
    const TestResult result = run_udp_test(address, port);
    EXPECT_EQ(result.status, "failed");
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "UDP probe failed: " + system_text(ECONNREFUSED));
    EXPECT_EQ(result.details, "refused");
    expect_one_decimal(result);
}

TEST(UdpTest, RefusalMovesOnToTheNextAddress) {
    REQUIRE_PRIVATE_HOSTS();
    const auto addresses = pair_addresses();
    // Only the second address gets a peer, so the same port on the first one refuses the probe and
    // the test has to move on.
    UdpResponder second(addresses[1], always(packet(0x28, 22)));
    const TestResult result = run_udp_test(PAIR_NAME, second.port());
    EXPECT_EQ(result.status, "reachable");
    EXPECT_EQ(result.target, PAIR_NAME);
    EXPECT_EQ(result.details, "bytes=22");
    EXPECT_EQ(result.addresses_tried, addresses) << "the refused address and the answering one";
}

TEST(UdpTest, SilentPortIsInconclusiveAndEndsTheTest) {
    REQUIRE_PRIVATE_HOSTS();
    const auto addresses = pair_addresses();
    UdpResponder first(addresses[0], never);
    // It shares the first peer's port and would answer, so a probe sent on after the time-out
    // would be noticed.
    UdpResponder second(addresses[1], always(packet(0x28, 22)), first.port());
    const TestResult result = run_udp_test(PAIR_NAME, first.port());
    EXPECT_EQ(result.status, "inconclusive");
    // Silence does not prove a block, so the single result counts as ok although it is not
    // reachable. The suite verdict is stricter.
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "UDP probe sent with no reply before timeout.");
    EXPECT_EQ(result.details, "probe=18");
    expect_one_decimal(result);
    // The lower bound shows that the full 2 s were waited, the upper one that no second wait
    // followed.
    EXPECT_GE(*result.latency_ms, 2000.0);
    EXPECT_LT(*result.latency_ms, 2500.0);
    EXPECT_EQ(first.requests().size(), 1U);
    EXPECT_TRUE(second.requests().empty()) << "a time-out ends the test";
    EXPECT_EQ(result.addresses_tried, std::vector<std::string>{addresses[0]});
}

TEST(TcpTest, MissingAddressFamilyEndsTheTestAtOnce) {
    REQUIRE_PRIVATE_HOSTS();
    const auto addresses = resolve_addresses(MIXED_NAME);
    ASSERT_EQ(addresses.size(), 2U);
    // Only an IPv6 address contains a colon, so this gives the family of whichever address the
    // resolver puts first.
    const int first_family = addresses[0].find(':') != std::string::npos ? AF_INET6 : AF_INET;
    // The peer runs in the child: nothing may be threaded when it is forked.
    const std::string outcome = testing::run_without_sockets(first_family, SOCK_STREAM, [&] {
        // This peer would answer with a server reset, so the zero probes expected of it show that
        // the test ended at the first address. A refusal, in contrast, moves on to the next one.
        TcpPeer second(addresses[1], TcpBehaviour::answer,
                       wrap_openvpn_tcp_packet(packet(0x40, 14)));
        const TestResult result = run_tcp_test(MIXED_NAME, second.port());
        std::string tried;
        for (const auto& address : result.addresses_tried) {
            tried += (tried.empty() ? "" : ",") + address;
        }
        // Failed assertions in a forked child would not reach the parent's GoogleTest results, so
        // the child packs what it saw into one string and the parent compares that.
        return result.status + "|" + result.message + "|" + result.details + "|" + tried + "|" +
               std::to_string(second.requests().size()) + " probe(s) at the later address";
    });
    EXPECT_EQ(outcome, "failed|TCP connection failed: " + system_text(EAFNOSUPPORT) + "|system|" +
                           addresses[0] + "|0 probe(s) at the later address");
}

TEST(RunWithoutSockets, RefusesToForkWhileAnotherThreadRuns) {
    // The peer is not contacted; it is there for the thread it runs.
    const TcpPeer peer("127.0.0.1", TcpBehaviour::answer, {});
    EXPECT_THROW(testing::run_without_sockets(AF_INET, SOCK_STREAM, [] { return std::string(); }),
                 std::logic_error);
}

TEST(ProbeTests, PortOutOfRangeFailsInsteadOfProbingAnotherPort) {
    // Cut to 16 bits, 70000 would become port 4464 and -1 would become 65535, so an unchecked
    // value would probe a port that nobody asked for.
    const TestResult udp = run_udp_test("127.0.0.1", 70000);
    EXPECT_EQ(udp.status, "failed");
    EXPECT_EQ(udp.message, "UDP probe failed: Port out of range: 70000.");
    EXPECT_EQ(udp.details, "system");
    const TestResult tcp = run_tcp_test("::1", -1);
    EXPECT_EQ(tcp.status, "failed");
    EXPECT_EQ(tcp.message, "TCP connection failed: Port out of range: -1.");
}

struct TcpCase {
    const char* name;
    std::string address;
    TcpBehaviour behaviour;
    Bytes answer;
    std::string status;
    std::string message;
    std::string details;
};

TEST(TcpTest, ClassifiesTheSingleReceive) {
    // The prefix makes the 14-byte packet 16 bytes long, which is the count expected in the
    // details.
    Bytes framed_reset = wrap_openvpn_tcp_packet(packet(0x40, 14));
    // A connection closed without data is a short-response, since even the length prefix is
    // missing; over UDP, 0 bytes give empty-response. A reset is an error of the connection itself
    // and so gives failed, with no reply to classify.
    const std::vector<TcpCase> cases{
        {"server reset", "127.0.0.1", TcpBehaviour::answer, framed_reset, "reachable",
         "TCP probe received server-reset.", "bytes=16"},
        {"ack over IPv6",
         "::1",
         TcpBehaviour::answer,
         {0x00, 0x01, 0x28},
         "reachable",
         "TCP probe received ack.",
         "bytes=3"},
        {"length prefix only",
         "127.0.0.1",
         TcpBehaviour::answer,
         {0x00, 0x0E},
         "unexpected-response",
         "TCP socket returned non-OpenVPN data (short-response).",
         "bytes=2"},
        {"closed without data",
         "127.0.0.1",
         TcpBehaviour::close,
         {},
         "unexpected-response",
         "TCP socket returned non-OpenVPN data (short-response).",
         "bytes=0"},
        {"reset after the probe",
         "::1",
         TcpBehaviour::reset,
         {},
         "failed",
         "TCP connection failed: " + system_text(ECONNRESET),
         "reset"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TcpPeer peer(c.address, c.behaviour, c.answer);
        const TestResult result = run_tcp_test(c.address, peer.port());
        expect_prompt_result(result, "TCP", c.address, peer.port(), c.status, c.message, c.details);

        const auto requests = peer.requests();
        ASSERT_EQ(requests.size(), 1U);
        ASSERT_EQ(requests[0].size(), 20U) << "the framed probe, in full";
        EXPECT_EQ(requests[0][0], 0x00);
        // 0x12 is 18, the length of the probe without its prefix.
        EXPECT_EQ(requests[0][1], 0x12);
        EXPECT_EQ(requests[0][2], 0x38);
    }
}

TEST(TcpTest, RefusedOnEveryAddressGivesTheLastRefusal) {
    REQUIRE_PRIVATE_HOSTS();
    const auto addresses = pair_addresses();
    // No peer is started for this test, so the port is expected to refuse on both addresses and
    // the test runs through the whole list.
    const int port = testing::closed_port(addresses[0], SOCK_STREAM);
    const TestResult result = run_tcp_test(PAIR_NAME, port);
    EXPECT_EQ(result.status, "failed");
    EXPECT_EQ(result.message, "TCP connection failed: " + system_text(ECONNREFUSED));
    EXPECT_EQ(result.details, "refused");
    expect_one_decimal(result);
    EXPECT_EQ(result.addresses_tried, addresses) << "every address, in the resolver's order";
}

TEST(TcpTest, SilentPeerGivesNoProtocolResponse) {
    TcpPeer peer("127.0.0.1", TcpBehaviour::silent);
    const TestResult result = run_tcp_test("127.0.0.1", peer.port());
    EXPECT_EQ(result.status, "connected-no-openvpn-response");
    EXPECT_TRUE(result.ok);
    EXPECT_EQ(result.message, "TCP probe sent with no protocol response.");
    // This counts the bare probe; with its length prefix, 20 bytes go out.
    EXPECT_EQ(result.details, "probe=18");
    expect_one_decimal(result);
    // The connect succeeds at once on loopback, so the 3 s are the wait for a reply.
    EXPECT_GE(*result.latency_ms, 3000.0);
    EXPECT_LT(*result.latency_ms, 3500.0);
}

TEST(TcpTest, ConnectTimeOutFails) {
    // A listener whose queue is full leaves new connections unanswered, so the connect neither
    // succeeds nor is refused.
    FullListener listener("127.0.0.1");
    const TestResult result = run_tcp_test("127.0.0.1", listener.port());
    EXPECT_EQ(result.status, "failed");
    // The kernel would go on trying for much longer; the probe's own 3 s limit ends the connect
    // and is reported with the system's text for ETIMEDOUT.
    EXPECT_EQ(result.message, "TCP connection failed: " + system_text(ETIMEDOUT));
    EXPECT_EQ(result.details, "timeout");
    expect_one_decimal(result);
    EXPECT_GE(*result.latency_ms, 3000.0);
    EXPECT_LT(*result.latency_ms, 3500.0);
}

TEST(TcpTest, LatencyIncludesTheTimedOutFirstAddress) {
    REQUIRE_PRIVATE_HOSTS();
    const auto addresses = pair_addresses();
    // The answering peer is made first and takes a free port; the full listener then takes the
    // same port on the other address, because one test probes one port on every address.
    TcpPeer second(addresses[1], TcpBehaviour::answer, wrap_openvpn_tcp_packet(packet(0x40, 14)));
    FullListener first(addresses[0], second.port());
    const TestResult result = run_tcp_test(PAIR_NAME, second.port());
    EXPECT_EQ(result.status, "reachable");
    EXPECT_EQ(result.message, "TCP probe received server-reset.");
    expect_one_decimal(result);
    // The clock runs from the first attempt, so the 3 s lost on the first address are included. It
    // also shows that a connect time-out moves on to the next address, whereas a UDP time-out ends
    // the test.
    EXPECT_GT(*result.latency_ms, 3000.0);
    EXPECT_LT(*result.latency_ms, 3500.0);
}

TEST(Resolution, DistinctAddressesOnce) {
    REQUIRE_PRIVATE_HOSTS();
    EXPECT_EQ(resolve_addresses(TWICE_NAME), std::vector<std::string>{"127.0.0.4"});
    // An address passed in place of a name comes back unchanged.
    EXPECT_EQ(resolve_addresses("::1"), std::vector<std::string>{"::1"});

    const TestResult twice = run_dns_test(TWICE_NAME);
    EXPECT_EQ(twice.message, "OS DNS resolver returned 1 address(es).");

    const TestResult three = run_dns_test(THREE_NAME);
    EXPECT_EQ(three.kind, "DNS");
    EXPECT_EQ(three.target, THREE_NAME);
    // A lookup probes no port, so the field stays empty.
    EXPECT_FALSE(three.port.has_value());
    EXPECT_EQ(three.status, "resolved");
    EXPECT_TRUE(three.ok);
    EXPECT_EQ(three.message, "OS DNS resolver returned 3 address(es).");
    EXPECT_EQ(three.details, "resolved");
    EXPECT_TRUE(three.addresses_tried.empty()) << "the lookup contacts no address";
    expect_one_decimal(three);
}

TEST(Resolution, UnknownNameFailsEveryTest) {
    REQUIRE_PRIVATE_HOSTS();
    // Lookup errors have their own set of codes and texts, so this comes from gai_strerror and not
    // from system_text.
    const std::string description = ::gai_strerror(EAI_NONAME);
    EXPECT_THROW(resolve_addresses(MISSING_NAME), ResolverError);

    const TestResult dns = run_dns_test(MISSING_NAME);
    EXPECT_EQ(dns.status, "failed");
    EXPECT_FALSE(dns.port.has_value());
    EXPECT_EQ(dns.message, "DNS lookup failed: " + description);
    EXPECT_EQ(dns.details, "resolver");
    expect_one_decimal(dns);

    // The suites do not throw as resolve_addresses does: the failed lookup turns into a failed
    // result for each port.
    const auto [udp_ok, udp_results] = run_udp_suite(MISSING_NAME);
    const auto [tcp_ok, tcp_results] = run_tcp_suite(MISSING_NAME);
    EXPECT_FALSE(udp_ok);
    EXPECT_FALSE(tcp_ok);
    for (const auto& result : udp_results) {
        EXPECT_EQ(result.message, "UDP probe failed: " + description);
        EXPECT_EQ(result.details, "resolver");
        EXPECT_TRUE(result.addresses_tried.empty());
    }
    for (const auto& result : tcp_results) {
        EXPECT_EQ(result.message, "TCP connection failed: " + description);
        EXPECT_EQ(result.details, "resolver");
    }
}

TEST(Suites, UdpVerdictNeedsEveryPortReachable) {
    REQUIRE_PRIVATE_HOSTS();
    // A suite takes its ports from the library's list, so the peers must sit on exactly those.
    UdpResponder answering(SUITE_ADDRESS, always(packet(0x28, 22)), UDP_PORTS[0]);
    UdpResponder silent(SUITE_ADDRESS, never, UDP_PORTS[1]);
    const auto [verdict, results] = run_udp_suite(SUITE_NAME);
    // The silent port's own result has ok set, yet the suite fails: its verdict asks for reachable
    // on each port, not just for ok.
    EXPECT_FALSE(verdict);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].port, 1194);
    EXPECT_EQ(results[0].status, "reachable");
    EXPECT_EQ(results[1].port, 1294);
    EXPECT_EQ(results[1].status, "inconclusive");
}

TEST(Suites, TcpVerdictWhenEveryPortAnswers) {
    REQUIRE_PRIVATE_HOSTS();
    const Bytes reset = wrap_openvpn_tcp_packet(packet(0x40, 14));
    // Ports below 1024 normally need privileges on Linux, so the skip above has to come before the
    // peers are made.
    TcpPeer first(SUITE_ADDRESS, TcpBehaviour::answer, reset, TCP_PORTS[0]);
    TcpPeer second(SUITE_ADDRESS, TcpBehaviour::answer, reset, TCP_PORTS[1]);
    const auto [verdict, results] = run_tcp_suite(SUITE_NAME);
    EXPECT_TRUE(verdict);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_EQ(results[0].port, 443);
    EXPECT_EQ(results[1].port, 444);
    EXPECT_EQ(results[0].kind, "TCP");
}

// A stop while a probe waits on a peer that never answers: the suite ends
// within a second, before the next port is tried, and the next run is clean.
TEST(Stop, EndsTheSuiteWithinASecondWhileAProbeWaits) {
    REQUIRE_PRIVATE_HOSTS();
    using Clock = std::chrono::steady_clock;
    // The suite under test and a way to count what reached its second port, so that one loop
    // serves UDP and TCP.
    struct Case {
        const char* name;
        std::function<SuiteResult(const std::stop_token&)> suite;
        std::function<std::size_t()> second_port_requests;
    };
    // Neither UDP port answers, so without a stop the suite would wait 2 s on each.
    UdpResponder udp_first(SUITE_ADDRESS, never, UDP_PORTS[0]);
    UdpResponder udp_second(SUITE_ADDRESS, never, UDP_PORTS[1]);
    TcpPeer tcp_second(SUITE_ADDRESS, TcpBehaviour::silent, {}, TCP_PORTS[1]);
    const Case cases[] = {
        {"UDP port drops the probe",
         [](const std::stop_token& stop) {
             return run_udp_suite(SUITE_NAME, AddressFamily::any, stop);
         },
         [&] { return udp_second.requests().size(); }},
        {"TCP connect is never answered",
         [](const std::stop_token& stop) {
             // The listener lives only as long as this call, so the first TCP port is blocked just
             // while the suite runs.
             const FullListener listener(SUITE_ADDRESS, TCP_PORTS[0]);
             return run_tcp_suite(SUITE_NAME, AddressFamily::any, stop);
         },
         [&] { return tcp_second.requests().size(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::stop_source source;
        // Written by the stopper thread and read here only after it has been joined, which is what
        // makes the plain variable sufficient.
        Clock::time_point asked;
        std::jthread stopper([&] {
            // Off the beat of the probe's stop checks, which start with it.
            std::this_thread::sleep_for(std::chrono::milliseconds(530));
            asked = Clock::now();
            source.request_stop();
        });
        // The suite reports a stop by throwing, so no partial results come back.
        EXPECT_THROW(c.suite(source.get_token()), AssessmentStopped);
        const auto ended = Clock::now();
        // Joining first guarantees that the time of the request has been written before it is
        // used.
        stopper.join();
        // After 530 ms the UDP wait has 1,470 ms left and the TCP connect about 2,470 ms, so a
        // probe that sat out its time-out would miss this bound.
        EXPECT_LT(ended - asked, std::chrono::seconds(1));
        std::cout << c.name << ": stopped in "
                  << std::chrono::duration<double, std::milli>(ended - asked).count() << " ms\n";
        // Gives a probe that was sent late the time to arrive, as otherwise the count could be
        // read too early and pass wrongly.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_EQ(c.second_port_requests(), 0U) << "a probe went out after the stop";
    }
    // This peer lives through both cases, so the count covers the whole test.
    EXPECT_EQ(udp_first.requests().size(), 1U) << "the probe that waited, and no other";

    // A new stop source has not been asked to stop, so an answer here shows that the earlier stops
    // left nothing behind in the process.
    UdpResponder answering("127.0.0.1", always(packet(0x28, 22)));
    EXPECT_EQ(run_udp_test("127.0.0.1", answering.port(), AddressFamily::any,
                           std::stop_source().get_token())
                  .status,
              "reachable");
}

}  // namespace
}  // namespace site_assessment

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // This must precede the tests, since their lookups depend on it. A false return does not fail
    // the program: the tests that need the names skip, and those on plain loopback addresses still
    // run.
    site_assessment::private_hosts_in_use =
        site_assessment::testing::use_private_hosts(site_assessment::TEST_HOSTS);
    return RUN_ALL_TESTS();
}
