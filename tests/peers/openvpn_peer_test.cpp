// The probe against real OpenVPN servers on loopback: what a plain TLS server
// and a tls-crypt server really answer over UDP and TCP.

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

struct Expected {
    std::string status;
    std::string message;
    std::string details;
};

struct ServerCase {
    std::string address;
    std::string proto;
    bool tls_crypt;
    Expected expected;

    // GoogleTest finds this by argument lookup and prints it with a failing case, in place of the
    // raw bytes of the struct.
    friend void PrintTo(const ServerCase& c, std::ostream* out) {
        *out << c.proto << " " << c.address << (c.tls_crypt ? " tls-crypt" : " plain TLS");
    }
};

class RealOpenVpnServer : public ::testing::TestWithParam<ServerCase> {};

TEST_P(RealOpenVpnServer, AnswersTheProbe) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "an OpenVPN server needs root for its tun device";
    }
    const ServerCase& c = GetParam();
    const bool udp = c.proto == "udp";
    // The port is looked up for the socket type in use, because UDP and TCP ports are separate;
    // the server and the probe then share the number.
    const int port = testing::closed_port(c.address, udp ? SOCK_DGRAM : SOCK_STREAM);
    OpenVpnServer server({c.address, c.proto, port, c.tls_crypt, std::nullopt});

    const TestResult result = udp ? run_udp_test(c.address, port) : run_tcp_test(c.address, port);
    // Recorded before the checks, so the test report holds the real answer even when a check
    // fails.
    RecordProperty("result_status", result.status);
    RecordProperty("result_message", result.message);
    RecordProperty("result_details", result.details);
    // Has to be an ASSERT, since the lines below dereference the latency.
    ASSERT_TRUE(result.latency_ms.has_value());
    RecordProperty("latency_ms", format_fixed(*result.latency_ms, 1));
    EXPECT_EQ(result.status, c.expected.status);
    EXPECT_EQ(result.message, c.expected.message);
    EXPECT_EQ(result.details, c.expected.details);
    // An inconclusive probe has waited for its whole time-out, so the one-second bound cannot
    // apply to it.
    if (result.status != "inconclusive") {
        EXPECT_LT(*result.latency_ms, 1000.0) << "answered or closed at once";
    }
}

const Expected UDP_RESET{"reachable", "UDP probe received server-reset.", "bytes=26"};
// Two bytes more than over UDP: on TCP, OpenVPN puts a 16-bit length before its packet.
const Expected TCP_RESET{"reachable", "TCP probe received server-reset.", "bytes=28"};
// With tls-crypt the server drops a packet it cannot authenticate and says nothing, which over UDP
// looks the same as no server at all.
const Expected UDP_DROPPED{"inconclusive", "UDP probe sent with no reply before timeout.",
                           "probe=18"};
// Over TCP the same rejection is visible: the server closes the connection, and the probe reads 0
// bytes.
const Expected TCP_CLOSED{"unexpected-response",
                          "TCP socket returned non-OpenVPN data (short-response).", "bytes=0"};

INSTANTIATE_TEST_SUITE_P(Loopback, RealOpenVpnServer,
                         ::testing::Values(ServerCase{"127.0.0.1", "udp", false, UDP_RESET},
                                           ServerCase{"127.0.0.1", "tcp", false, TCP_RESET},
                                           ServerCase{"::1", "udp", false, UDP_RESET},
                                           ServerCase{"127.0.0.1", "udp", true, UDP_DROPPED},
                                           ServerCase{"127.0.0.1", "tcp", true, TCP_CLOSED}),
                         [](const ::testing::TestParamInfo<ServerCase>& info) {
                             // GoogleTest wants unique names of letters, digits and underscores,
                             // so the address cannot be used as it is: "::1" over udp without
                             // tls-crypt becomes "ipv6_udp_plain".
                             const auto& c = info.param;
                             return std::string(c.address == "::1" ? "ipv6_" : "ipv4_") + c.proto +
                                    (c.tls_crypt ? "_tls_crypt" : "_plain");
                         });

}  // namespace
}  // namespace site_assessment
