// Whole runs against a dual-stack gateway of fake peers in a network namespace
// of this test's own: the gateway's name resolves to an IPv6 and an IPv4
// address (IPv6 first, as the resolver orders them), and the namespace's
// firewall drops or refuses one family's UDP.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "child_process.hpp"
#include "fake_peers.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "progress_handlers.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_report/findings.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::TcpBehaviour;
using testing::TcpPeer;
using testing::UdpResponder;

// Both addresses come from ranges reserved for documentation and benchmarking, so they belong to
// no public host.
const std::string GATEWAY_V6 = "2001:db8:7::1";
const std::string GATEWAY_V4 = "198.18.7.1";
// EAST's gateway has both families, WEST's only IPv4.
const std::string HOSTS = GATEWAY_V6 + " tunnel-east.orvantis.cloud\n" + GATEWAY_V4 +
                          " tunnel-east.orvantis.cloud\n" + GATEWAY_V4 +
                          " tunnel-west.orvantis.cloud\n" + GATEWAY_V4 +
                          " api-east.orvantis.cloud\n" + GATEWAY_V6 + " api-east.orvantis.cloud\n";

// Written once in main before the tests run. Empty means the site is ready; SetUp skips the test
// on any other value.
std::string site_unavailable;  // why the namespace could not be made, if it could not

using testing::command_succeeds;

// The gateway's two addresses on a veth pair, so they are this computer's own
// and not loopback.
std::string make_site() {
    // This has to come first: the commands below change interfaces and must act on the new
    // namespace, not on the computer's own network. An empty return means success here too.
    if (std::string why = testing::enter_network_namespace(true); !why.empty()) {
        return why;
    }
    // The order matters, since the link must exist before it can take addresses. A veth end has a
    // carrier only when its peer is up as well, so both ends are raised. With nodad the IPv6
    // address skips duplicate address detection and can be bound at once.
    const std::vector<std::vector<std::string>> commands{
        {"ip", "link", "add", "site0", "type", "veth", "peer", "name", "site1"},
        {"ip", "addr", "add", GATEWAY_V4 + "/32", "dev", "site0"},
        {"ip", "addr", "add", GATEWAY_V6 + "/128", "dev", "site0", "nodad"},
        {"ip", "link", "set", "site0", "up"},
        {"ip", "link", "set", "site1", "up"},
    };
    for (const auto& command : commands) {
        if (!command_succeeds(command)) {
            return "could not set up the site: " + command[0] + " " + command[1] + " " + command[2];
        }
    }
    return testing::use_private_hosts(HOSTS) ? "" : "no private /etc/hosts";
}

// Firewall rules for UDP to the tunnel ports of one family.
std::vector<std::string> udp_rule(const std::string& tool, const std::string& target) {
    // The gateway's addresses are local, so a probe arrives through this computer's own INPUT
    // chain. Matching on destination ports stops the probes but not the gateway's replies, which
    // carry these ports as their source. DROP leaves the probe waiting until its time-out
    // (inconclusive); REJECT sends back an ICMP error, which the probe sees as a failure.
    return {tool,        "-A",       "INPUT",     "-p", "udp", "-m",
            "multiport", "--dports", "1194,1294", "-j", target};
}

// Flushing empties the whole chain, so it also removes the TCP rule that the stop test adds.
void clear_rules() {
    command_succeeds({"iptables", "-F", "INPUT"});
    command_succeeds({"ip6tables", "-F", "INPUT"});
}

// 0x40 >> 3 is opcode 8, which the parser names server-reset; the zeros after it only give the
// packet its length.
Bytes server_reset() {
    Bytes packet(26, 0);
    packet[0] = 0x40;
    return packet;
}

// A tunnel gateway on both addresses and every port, answering the handshake.
struct Gateway {
    // The peers belong to the Gateway, so they end with the test that made it and the next test
    // can bind the same addresses and ports.
    std::vector<std::unique_ptr<UdpResponder>> udp;
    std::vector<std::unique_ptr<TcpPeer>> tcp;

    Gateway() {
        for (const std::string& address : {GATEWAY_V6, GATEWAY_V4}) {
            for (const int port : UDP_PORTS) {
                udp.push_back(std::make_unique<UdpResponder>(
                    address, [](const Bytes&) { return std::optional<Bytes>(server_reset()); },
                    port));
            }
            for (const int port : TCP_PORTS) {
                // Over TCP the same reply needs its length prefix: 26 bytes become 28, starting 00
                // 1A.
                tcp.push_back(std::make_unique<TcpPeer>(
                    address, TcpBehaviour::answer, wrap_openvpn_tcp_packet(server_reset()), port));
            }
        }
    }
};

// A FamilyResult without its latency, which differs from run to run, so that the expected entries
// can be written out as constants.
struct Entry {
    std::string family;
    std::string address;
    std::string status;
};

std::vector<Entry> entries_of(const TestResult& result) {
    std::vector<Entry> entries;
    for (const FamilyResult& family : result.families) {
        entries.push_back({std::string(family_name(family.family)), family.address, family.status});
        // Entry drops the latency, so this is where its presence is checked.
        EXPECT_TRUE(family.latency_ms) << family_name(family.family);
    }
    return entries;
}

// EXPECT_EQ on vectors of entries compares them through this operator.
bool operator==(const Entry& a, const Entry& b) {
    return a.family == b.family && a.address == b.address && a.status == b.status;
}

// GoogleTest finds this by argument-dependent lookup, so it must stay in Entry's namespace; it
// makes a failed comparison readable.
void PrintTo(const Entry& entry, std::ostream* out) {
    *out << entry.family << " " << entry.address << " " << entry.status;
}

// Each test gets a new Gateway, built with the fixture and so before SetUp runs. The firewall, in
// contrast, is shared by the whole process and is therefore cleared on both sides of a test.
class AddressFamilies : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!site_unavailable.empty()) {
            GTEST_SKIP() << site_unavailable;
        }
        clear_rules();
    }
    // This runs after a failed ASSERT as well, so a test that ends early leaves no rule behind.
    void TearDown() override { clear_rules(); }

    Gateway gateway_;
};

// Each case sets the firewall, runs a whole assessment and follows the outcome from the per-family
// entries through the suite verdict to the wording of the finding.
TEST_F(AddressFamilies, EachPortSaysWhichFamilyAnswered) {
    ASSERT_EQ(resolve_addresses("tunnel-east.orvantis.cloud"),
              (std::vector<std::string>{GATEWAY_V6, GATEWAY_V4}))
        << "the cases assume the resolver's order of a dual-stack site";
    const Entry v6_answered{"IPv6", GATEWAY_V6, "reachable"};
    const Entry v4_answered{"IPv4", GATEWAY_V4, "reachable"};
    struct Case {
        const char* name;
        std::string region;
        std::vector<std::vector<std::string>> rules;
        // The verdict hangs on the resolver's order. A dropped probe to IPv6, the first address,
        // ends the port's test, so the verdict is false although IPv4 answers. A refused one moves
        // on to IPv4, and the verdict is true. The finding's severity goes with it: error for
        // false, warning for true.
        bool udp_ok;
        std::vector<Entry> udp_families;
        std::optional<Finding> finding;  // of the UDP check
    };
    // The advice is the same whether IPv6 was dropped or refused, so two cases share it.
    const std::string v6_rule_step =
        "Ask the site's IT to check their IPv6 firewall rule for outbound UDP 1194 and 1294 to " +
        GATEWAY_V6 + ": over IPv4 the same traffic passes.";
    const Case cases[] = {
        {"IPv6 dropped, IPv4 answers",
         "EAST",
         {udp_rule("ip6tables", "DROP")},
         false,
         {{"IPv6", GATEWAY_V6, "inconclusive"}, v4_answered},
         Finding{Check::udp_suite, Severity::error,
                 "No answer on UDP 1194 or 1294 over IPv6 (" + GATEWAY_V6 + "); over IPv4 (" +
                     GATEWAY_V4 +
                     ") the gateway answered. Cameras that connect over IPv4 will reach it.",
                 v6_rule_step}},
        {"IPv4 dropped, IPv6 answers",
         "EAST",
         {udp_rule("iptables", "DROP")},
         true,
         {v6_answered, {"IPv4", GATEWAY_V4, "inconclusive"}},
         Finding{Check::udp_suite, Severity::warning,
                 "No answer on UDP 1194 or 1294 over IPv4 (" + GATEWAY_V4 + "); over IPv6 (" +
                     GATEWAY_V6 +
                     ") the gateway answered. Cameras that connect over IPv6 will reach it.",
                 "Ask the site's IT to check their IPv4 firewall rule for outbound UDP 1194 and "
                 "1294 to " +
                     GATEWAY_V4 + ": over IPv6 the same traffic passes."}},
        {"both dropped",
         "EAST",
         {udp_rule("ip6tables", "DROP"), udp_rule("iptables", "DROP")},
         false,
         {{"IPv6", GATEWAY_V6, "inconclusive"}, {"IPv4", GATEWAY_V4, "inconclusive"}},
         Finding{Check::udp_suite, Severity::error,
                 "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (" + GATEWAY_V6 +
                     ", " + GATEWAY_V4 +
                     "). Outbound UDP to these ports is probably blocked. The gateway answered "
                     "over neither IPv6 nor IPv4.",
                 "Ask the site's IT to allow outbound UDP 1194 and 1294 to these addresses."}},
        {"IPv4 only, dropped: nothing new",
         "WEST",
         {udp_rule("iptables", "DROP")},
         false,
         {{"IPv4", GATEWAY_V4, "inconclusive"}},
         Finding{Check::udp_suite, Severity::error,
                 "No answer on UDP 1194 or 1294 from tunnel-west.orvantis.cloud (" + GATEWAY_V4 +
                     "). Outbound UDP to these ports is probably blocked.",
                 "Ask the site's IT to allow outbound UDP 1194 and 1294 to this address."}},
        {"IPv6 refused, IPv4 answers",
         "EAST",
         {udp_rule("ip6tables", "REJECT")},
         true,
         {{"IPv6", GATEWAY_V6, "failed"}, v4_answered},
         Finding{Check::udp_suite, Severity::warning,
                 "UDP 1194 and 1294 over IPv6 (" + GATEWAY_V6 + ") failed; over IPv4 (" +
                     GATEWAY_V4 +
                     ") the gateway answered. Cameras that connect over IPv4 will reach it.",
                 v6_rule_step}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Rules are appended, so without this a case would also run under the rules of the cases
        // before it.
        clear_rules();
        for (const auto& rule : c.rules) {
            ASSERT_TRUE(command_succeeds(rule));
        }
        const AssessmentReport report = run_assessment(c.region);
        EXPECT_EQ(report.udp_ok, c.udp_ok);
        EXPECT_TRUE(report.tcp_ok);
        for (const TestResult& udp : report.udp_results) {
            // One rule covers both tunnel ports, so each port must report the same entries.
            EXPECT_EQ(entries_of(udp), c.udp_families) << "UDP " << *udp.port;
        }
        // The rules match UDP only, so the TCP entries depend on the region's addresses and not on
        // the case.
        const std::vector<Entry> tcp_families = c.region == "EAST"
                                                    ? std::vector<Entry>{v6_answered, v4_answered}
                                                    : std::vector<Entry>{v4_answered};
        for (const TestResult& tcp : report.tcp_results) {
            EXPECT_EQ(entries_of(tcp), tcp_families) << "TCP " << *tcp.port;
        }
        const std::vector<Finding> udp_findings =
            findings_of(findings(report, FrontEnd::command_line), Check::udp_suite);
        EXPECT_EQ(udp_findings.size(), c.finding ? 1U : 0U);
        // The size check above does not stop the test, so front() needs its own guard against an
        // empty list.
        if (c.finding && !udp_findings.empty()) {
            EXPECT_EQ(udp_findings.front().severity, c.finding->severity);
            EXPECT_EQ(udp_findings.front().text, c.finding->text);
            EXPECT_EQ(udp_findings.front().next_step, c.finding->next_step);
        }
        EXPECT_TRUE(
            findings_of(findings(report, FrontEnd::command_line), Check::tcp_suite).empty());
        // This holds for the WEST case too, although its gateway has a single address: HOSTS lists
        // one API name, with an address of each family.
        EXPECT_EQ(report.dns_result.message, "OS DNS resolver returned 2 address(es).");
    }
}

// With IPv6 dropped, the IPv4 run must not be touched by the fault, and the IPv6 run must not be
// rescued by IPv4.
TEST_F(AddressFamilies, OneFamilyAskedForLimitsEveryCheckToIt) {
    ASSERT_TRUE(command_succeeds(udp_rule("ip6tables", "DROP")));
    struct Case {
        AddressFamily ip;
        bool udp_ok;
        Entry udp_entry;
        std::string tcp_address;
    };
    const Case cases[] = {
        {AddressFamily::ipv4, true, {"IPv4", GATEWAY_V4, "reachable"}, GATEWAY_V4},
        {AddressFamily::ipv6, false, {"IPv6", GATEWAY_V6, "inconclusive"}, GATEWAY_V6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(family_name(c.ip)));
        const AssessmentReport report =
            run_assessment("EAST", AssessmentProgress{}, AssessmentOptions{.ip = c.ip});
        EXPECT_EQ(report.udp_ok, c.udp_ok);
        for (const TestResult& udp : report.udp_results) {
            EXPECT_EQ(entries_of(udp), std::vector<Entry>{c.udp_entry});
            // A fallback to the other family would show up here as a second address.
            EXPECT_EQ(udp.addresses_tried, std::vector<std::string>{c.udp_entry.address});
        }
        for (const TestResult& tcp : report.tcp_results) {
            EXPECT_EQ(tcp.addresses_tried, std::vector<std::string>{c.tcp_address});
        }
        // The API name has one address of each family.
        EXPECT_EQ(report.dns_result.message, "OS DNS resolver returned 1 address(es).");
    }
}

// IPv6 is first and answers, so both suites finish quickly; what is left waiting is the later
// probing of IPv4, and the stop has to reach into that.
TEST_F(AddressFamilies, AStopEndsTheFamilyProbesWhileTheyWait) {
    // IPv6 answers at once; the IPv4 probes would wait 2 s (UDP) and 3 s (TCP).
    ASSERT_TRUE(command_succeeds(udp_rule("iptables", "DROP")));
    // Dropping the TCP packets leaves the connect unanswered, whereas a REJECT would end it at
    // once.
    ASSERT_TRUE(command_succeeds({"iptables", "-A", "INPUT", "-p", "tcp", "-m", "multiport",
                                  "--dports", "443,444", "-j", "DROP"}));
    // Declared before the thread that uses it: locals are destroyed in reverse order, so the
    // jthread is joined while the stop source still exists.
    std::stop_source stop;
    std::jthread stopper;
    std::chrono::steady_clock::time_point suites_done;
    const AssessmentProgress progress = observe([&](const TcpSuiteFinished&) {
        suites_done = std::chrono::steady_clock::now();
        // The pause runs on a thread of its own so that the handler returns and the run can go on
        // to the family probes.
        stopper = std::jthread([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop.request_stop();
        });
    });
    EXPECT_THROW(run_assessment("EAST", progress, AssessmentOptions{.stop = stop.get_token()}),
                 AssessmentStopped);
    // The bound includes the 300 ms pause, which leaves 1,200 ms for the stop to take effect.
    // Waiting out even the shorter, 2 s time-out would break it.
    EXPECT_LT(std::chrono::steady_clock::now() - suites_done, std::chrono::milliseconds(1500));
}

TEST_F(AddressFamilies, AFamilyTheComputerLacksEndsTheRunBeforeItStarts) {
    // The IPv6 loopback address stays, so the check below shows that such an address does not
    // count as having the family.
    ASSERT_TRUE(command_succeeds({"ip", "addr", "del", GATEWAY_V6 + "/128", "dev", "site0"}));
    EXPECT_FALSE(computer_has_family(AddressFamily::ipv6)) << "loopback and link-local aside";
    EXPECT_THROW(
        run_assessment("EAST", AssessmentProgress{}, AssessmentOptions{.ip = AddressFamily::ipv6}),
        AddressFamilyUnavailable);
    EXPECT_TRUE(computer_has_family(AddressFamily::ipv4));
    // The namespace outlives this test, and the next Gateway binds this address, so it has to be
    // put back. The checks above are EXPECTs, which let the test get this far even when they fail.
    ASSERT_TRUE(
        command_succeeds({"ip", "addr", "add", GATEWAY_V6 + "/128", "dev", "site0", "nodad"}));
    EXPECT_TRUE(computer_has_family(AddressFamily::ipv6));
}

}  // namespace
}  // namespace site_assessment

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // A Linux network namespace belongs to the calling thread and is inherited by threads and
    // processes started later, so the site is made before any test builds its peers. A failure
    // here is kept as text and does not end the program.
    site_assessment::site_unavailable = site_assessment::make_site();
    return RUN_ALL_TESTS();
}
