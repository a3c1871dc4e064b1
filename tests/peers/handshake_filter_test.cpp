// A real OpenVPN server in a network namespace of its own, behind nftables
// rules that stand for what sites do to the tunnel: a filter that lets a
// flow's first exchange through and drops the rest, and a path that loses
// large datagrams. A real client behind the same filter shows that the filter
// stops a real tunnel, and so that the probe's verdict is right.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "child_process.hpp"
#include "network_namespace.hpp"
#include "openvpn_server.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::command_succeeds;
using testing::OpenVpnServer;

const std::string GATEWAY = "198.18.9.2";
const int PORT = 1194;

std::string gateway_namespace() { return "handshake-gw-" + std::to_string(::getpid()); }

std::string site_unavailable;  // why the namespaces could not be made, if they could not

// This process in a namespace of its own, the gateway in another, joined by
// a veth pair.
std::string make_site() {
    if (std::string why = testing::enter_network_namespace(true); !why.empty()) {
        return why;
    }
    const std::string ns = gateway_namespace();
    const std::vector<std::vector<std::string>> commands{
        {"ip", "netns", "add", ns},
        {"ip", "link", "add", "site0", "type", "veth", "peer", "name", "gw0", "netns", ns},
        {"ip", "addr", "add", "198.18.9.1/24", "dev", "site0"},
        {"ip", "link", "set", "site0", "up"},
        {"ip", "netns", "exec", ns, "ip", "addr", "add", GATEWAY + "/24", "dev", "gw0"},
        {"ip", "netns", "exec", ns, "ip", "link", "set", "gw0", "up"},
        {"ip", "netns", "exec", ns, "ip", "link", "set", "lo", "up"},
    };
    for (const auto& command : commands) {
        if (!command_succeeds(command)) {
            return "could not set up the site: " + command[0] + " " + command[1] + " " + command[2];
        }
    }
    return "";
}

// One nftables rule on the gateway's input, for the life of a test.
class GatewayRule {
  public:
    explicit GatewayRule(const std::string& rule) {
        if (rule.empty()) {
            return;
        }
        const std::string ns = gateway_namespace();
        added_ =
            command_succeeds({"ip", "netns", "exec", ns, "nft", "add", "table", "inet", "site"}) &&
            command_succeeds({"ip", "netns", "exec", ns, "nft",
                              "add chain inet site in "
                              "{ type filter hook input priority 0; }"}) &&
            command_succeeds({"ip", "netns", "exec", ns, "nft", "add rule inet site in " + rule});
        if (!added_) {
            throw std::runtime_error("nft refused: " + rule);
        }
        // The rules count a flow's packets; conntrack, loaded by the rule if it was
        // not yet, counts them only when asked.
        if (!command_succeeds({"ip", "netns", "exec", ns, "sysctl", "-qw",
                               "net.netfilter.nf_conntrack_acct=1"})) {
            throw std::runtime_error("conntrack does not count packets");
        }
    }
    GatewayRule(const GatewayRule&) = delete;
    GatewayRule& operator=(const GatewayRule&) = delete;
    ~GatewayRule() {
        if (added_) {
            command_succeeds({"ip", "netns", "exec", gateway_namespace(), "nft", "delete", "table",
                              "inet", "site"});
        }
    }

  private:
    bool added_ = false;
};

struct FilterCase {
    std::string name;
    std::string proto;
    std::string rule;  // on the gateway's input; empty: none
    std::string status;
    std::string handshake;
    std::string lost_direction;
    std::optional<bool> client_connects;  // checked where the case says

    friend void PrintTo(const FilterCase& c, std::ostream* out) { *out << c.name; }
};

class FilteredGateway : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilteredGateway, ProbeAndRealClientAgree) {
    if (!site_unavailable.empty()) {
        GTEST_SKIP() << site_unavailable;
    }
    const FilterCase& c = GetParam();
    OpenVpnServer server({GATEWAY, c.proto, PORT, false, gateway_namespace()});
    const GatewayRule rule(c.rule);

    const TestResult result =
        c.proto == "udp" ? run_udp_test(GATEWAY, PORT) : run_tcp_test(GATEWAY, PORT);
    RecordProperty("result_message", result.message);
    EXPECT_EQ(result.status, c.status) << result.message;
    ASSERT_TRUE(result.handshake.has_value());
    EXPECT_EQ(result.handshake->outcome, c.handshake);
    EXPECT_EQ(result.handshake->lost_direction, c.lost_direction);
    if (c.client_connects) {
        EXPECT_EQ(server.client_connects(GATEWAY, 8), *c.client_connects)
            << "a real client behind the same rule";
    }
}

// Packets of a flow from the site that the gateway counts, its first one
// included: UDP's reset is the first; TCP's SYN, ACK and framed reset the first three.
const std::string CUT_UDP = "udp dport 1194 ct original packets > 1 drop";
const std::string CUT_TCP = "tcp dport 1194 ct original packets > 3 drop";
const std::string LARGE_UDP_LOST = "udp dport 1194 meta length > 1000 drop";

INSTANTIATE_TEST_SUITE_P(
    Nftables, FilteredGateway,
    ::testing::Values(FilterCase{"udp_open", "udp", "", "reachable", "tls-answered", "", true},
                      FilterCase{"tcp_open", "tcp", "", "reachable", "tls-answered", "", true},
                      FilterCase{"udp_cut", "udp", CUT_UDP, "handshake-blocked", "cut", "", false},
                      FilterCase{"tcp_cut", "tcp", CUT_TCP, "handshake-blocked", "cut", "", false},
                      // The small ClientHello is answered where the padded one is lost.
                      FilterCase{"udp_large_lost", "udp", LARGE_UDP_LOST, "large-packets-lost",
                                 "large-packets-lost", "outbound", std::nullopt}),
    [](const ::testing::TestParamInfo<FilterCase>& info) { return info.param.name; });

}  // namespace
}  // namespace site_assessment

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::geteuid() != 0) {
        site_assessment::site_unavailable = "needs root for namespaces and an OpenVPN server";
    } else {
        site_assessment::site_unavailable = site_assessment::make_site();
    }
    const int status = RUN_ALL_TESTS();
    site_assessment::testing::command_succeeds(
        {"ip", "netns", "del", site_assessment::gateway_namespace()});
    return status;
}
