// The probe against real OpenVPN servers on loopback: what a plain TLS server,
// a tls-auth and a tls-crypt server really answer over UDP and TCP, and how
// far the handshake after the first reply gets.

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "fake_peers.hpp"
#include "openvpn_server.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::OpenVpnServer;

// What each run against one server must report, compared word for word; handshake is the outcome
// of the exchange after the first reply.
struct Expected {
    std::string status;
    std::string message;
    std::string details;
    std::string handshake;
};

enum class Protection { none, tls_auth, tls_crypt };

struct ServerCase {
    std::string address;
    std::string proto;
    Protection protection;
    Expected expected;

    // Ends up in the test's name, where GoogleTest takes only letters, digits and underscores,
    // hence tls_auth and not tls-auth.
    std::string protection_name() const {
        return protection == Protection::none       ? "plain"
               : protection == Protection::tls_auth ? "tls_auth"
                                                    : "tls_crypt";
    }
    // GoogleTest finds this by argument-dependent lookup and prints it for the parameter instead
    // of a dump of its bytes.
    friend void PrintTo(const ServerCase& c, std::ostream* out) {
        *out << c.proto << " " << c.address << " " << c.protection_name();
    }
};

// Runs on one server, one after the other: a gateway must not start to turn
// the probe away (its budget for new sessions, its TLS).
constexpr int RUNS = 3;

class RealOpenVpnServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(RealOpenVpnServer, AnswersTheProbe) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "an OpenVPN server needs root for its tun device";
    }
    const ServerCase& c = GetParam();
    const bool udp = c.proto == "udp";
    // UDP and TCP number their ports separately, so the port is sought with the socket type the
    // server will use.
    const int port = testing::closed_port(c.address, udp ? SOCK_DGRAM : SOCK_STREAM);
    // Fields go by position: the fourth is tls_crypt, then an empty netns, which keeps the server
    // in this process's namespace, then tls_auth.
    OpenVpnServer server({c.address, c.proto, port, c.protection == Protection::tls_crypt,
                          std::nullopt, c.protection == Protection::tls_auth});

    for (int run = 1; run <= RUNS; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const TestResult result =
            udp ? run_udp_test(c.address, port) : run_tcp_test(c.address, port);
        // A property recorded again under the same key replaces the earlier value, so the test
        // report holds those of the last run.
        RecordProperty("result_status", result.status);
        RecordProperty("result_message", result.message);
        RecordProperty("result_details", result.details);
        // ASSERT and not EXPECT, as the value is dereferenced right after; the same goes for the
        // handshake below.
        ASSERT_TRUE(result.latency_ms.has_value());
        RecordProperty("latency_ms", format_fixed(*result.latency_ms, 1));
        EXPECT_EQ(result.status, c.expected.status);
        EXPECT_EQ(result.message, c.expected.message);
        EXPECT_EQ(result.details, c.expected.details);
        ASSERT_TRUE(result.handshake.has_value());
        EXPECT_EQ(result.handshake->outcome, c.expected.handshake);
        // An inconclusive result has waited for the whole timeout, so only the others are held to
        // a second.
        if (result.status != "inconclusive") {
            EXPECT_LT(*result.latency_ms, 1000.0) << "answered or closed at once";
        }
        if (c.expected.handshake == "tls-answered") {
            // The acknowledgement and the padded ClientHello, nothing after the reply.
            EXPECT_EQ(result.handshake->packets_sent, 2);
            EXPECT_GE(result.handshake->packets_received, 1);
        } else {
            EXPECT_EQ(result.handshake->packets_sent, 0) << "nothing past the probe";
        }
    }
}

// The TCP figure below is two bytes larger, 28 against 26, because OpenVPN puts a 16-bit length
// before each packet on a stream.
const Expected UDP_RESET{"reachable", "UDP probe received server-reset.", "bytes=26",
                         "tls-answered"};
const Expected TCP_RESET{"reachable", "TCP probe received server-reset.", "bytes=28",
                         "tls-answered"};
// A server with tls-auth or tls-crypt drops a packet that lacks its key's authentication. Over UDP
// the probe hears nothing; over TCP the connection is closed, which reads as a response of 0
// bytes.
const Expected UDP_DROPPED{"inconclusive", "UDP probe sent with no reply before timeout.",
                           "probe=18", "not-tried"};
const Expected TCP_CLOSED{"unexpected-response",
                          "TCP socket returned non-OpenVPN data (short-response).", "bytes=0",
                          "not-tried"};

using enum Protection;
// The plain server is tried over both address families, the two protected ones over IPv4 alone,
// each with UDP and TCP.
INSTANTIATE_TEST_SUITE_P(Loopback, RealOpenVpnServer,
                         ::testing::Values(ServerCase{"127.0.0.1", "udp", none, UDP_RESET},
                                           ServerCase{"127.0.0.1", "tcp", none, TCP_RESET},
                                           ServerCase{"::1", "udp", none, UDP_RESET},
                                           ServerCase{"::1", "tcp", none, TCP_RESET},
                                           ServerCase{"127.0.0.1", "udp", tls_auth, UDP_DROPPED},
                                           ServerCase{"127.0.0.1", "tcp", tls_auth, TCP_CLOSED},
                                           ServerCase{"127.0.0.1", "udp", tls_crypt, UDP_DROPPED},
                                           ServerCase{"127.0.0.1", "tcp", tls_crypt, TCP_CLOSED}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) {
                             const auto& c = info.param;
                             // Gives names such as ipv6_udp_plain; the address itself could not
                             // serve, since colons and dots are not allowed there.
                             return std::string(c.address == "::1" ? "ipv6_" : "ipv4_") + c.proto +
                                    "_" + c.protection_name();
                         });

}  // namespace
}  // namespace site_assessment
