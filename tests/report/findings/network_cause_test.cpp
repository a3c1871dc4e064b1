// Whole runs of the real engine on hosts that fail as a whole: not connected,
// a resolver that is silent, refuses or knows no name; and a working site.
// Each finds one cause, names it first with its advice once, and blames no
// firewall or web filter it did not see. The host is a network namespace of
// this process with its own resolver files; its default route leads into a
// veth pair with nobody at the other end, so nothing leaves the machine.
#include "site_assessment_report/network_cause.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fake_dns.hpp"
#include "fake_peers.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_report/findings.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::TcpBehaviour;
using testing::TcpPeer;
using testing::UdpResponder;

std::string host_unavailable;  // why the namespace could not be made, if it could not

// Every name goes to our resolver on loopback, which gives up after a second.
std::string make_host() {
    if (std::string why = testing::enter_network_namespace(true); !why.empty()) {
        return why;
    }
    return testing::use_private_resolver("nameserver 127.0.0.1\noptions timeout:1 attempts:1\n")
               ? ""
               : "no private resolver";
}

// An address on one end of a veth pair whose other end has none, and a
// default route through it: connected, as far as the computer can tell.
bool connect_host() {
    const std::vector<std::vector<std::string>> commands{
        {"ip", "link", "add", "cause0", "type", "veth", "peer", "name", "cause1"},
        {"ip", "addr", "add", "198.18.9.2/24", "dev", "cause0"},
        {"ip", "link", "set", "cause0", "up"},
        {"ip", "link", "set", "cause1", "up"},
        {"ip", "route", "add", "default", "via", "198.18.9.1"},
    };
    return std::all_of(commands.begin(), commands.end(), testing::command_succeeds);
}

Bytes server_reset() {
    Bytes bytes(14, 0);
    bytes[0] = 0x40;
    return bytes;
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The gateway's four ports and the connectivity check's web server, all on
// loopback, where our resolver sends every name.
struct WorkingSite {
    UdpResponder resolver{"127.0.0.1",
                          [](const Bytes& query) {
                              return testing::dns_answer(query, {127, 0, 0, 1});
                          },
                          53};
    UdpResponder udp_1194{"127.0.0.1", [](const Bytes&) { return std::optional(server_reset()); },
                          1194};
    UdpResponder udp_1294{"127.0.0.1", [](const Bytes&) { return std::optional(server_reset()); },
                          1294};
    TcpPeer tcp_443{"127.0.0.1", TcpBehaviour::answer, wrap_openvpn_tcp_packet(server_reset()),
                    443};
    TcpPeer tcp_444{"127.0.0.1", TcpBehaviour::answer, wrap_openvpn_tcp_packet(server_reset()),
                    444};
    TcpPeer web{"127.0.0.1", TcpBehaviour::http,
                text_bytes("HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n"), 80};
};

std::string all_words(const std::vector<Finding>& all) {
    std::string words;
    for (const Finding& finding : all) {
        words += finding.text + "\n" + finding.next_step + "\n";
    }
    return words;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(NetworkCause, EachCauseGivesOneFindingFirstAndTheOthersPointToIt) {
    if (!host_unavailable.empty()) {
        GTEST_SKIP() << host_unavailable;
    }
    struct Case {
        const char* name;
        bool connected;  // the host gets its address and default route before this case
        std::function<std::optional<UdpResponder>()> resolver;
        bool working_site;
        NetworkCause cause;
        std::optional<Finding> first;  // by check, severity and the start of its text
        std::string advice;            // a part of the cause's next step, given once
        std::string pointer;           // what the findings it explains say instead
        std::vector<std::string> never_said;
    };
    const auto answering = [](std::uint8_t code) {
        return [code] {
            return std::optional<UdpResponder>(
                std::in_place, "127.0.0.1",
                [code](const Bytes& query) { return testing::dns_error(query, code); }, 53);
        };
    };
    const auto nobody = [] { return std::optional<UdpResponder>(); };
    const std::vector<std::string> no_blame{"firewall", "web filter", "allow outbound"};
    std::vector<std::string> offline_never_said = no_blame;
    offline_never_said.push_back("DNS server");
    const Case cases[] = {
        {"offline: only loopback", false, nobody, false, NetworkCause::offline,
         Finding{Check::network, Severity::error,
                 "This computer is not connected to a network: it has no address other than "
                 "loopback and link-local, and no default route.",
                 ""},
         "Connect it to the site's network", "see the network finding above", offline_never_said},
        {"resolver silent", true,
         [] {
             return std::optional<UdpResponder>(
                 std::in_place, "127.0.0.1", [](const Bytes&) { return std::nullopt; }, 53);
         },
         false, NetworkCause::resolver,
         Finding{Check::dns_test, Severity::error,
                 "No name lookup of this run worked through the DNS server at 127.0.0.1", ""},
         "Check this computer's DNS settings", "see the DNS finding above", no_blame},
        {"resolver refusing", true, answering(5), false, NetworkCause::resolver,
         Finding{Check::dns_test, Severity::error,
                 "No name lookup of this run worked through the DNS server at 127.0.0.1", ""},
         "Check this computer's DNS settings", "see the DNS finding above", no_blame},
        {"every name NXDOMAIN", true, answering(3), false, NetworkCause::resolver,
         Finding{Check::dns_test, Severity::error,
                 "No name lookup of this run worked through the DNS server at 127.0.0.1", ""},
         "Check this computer's DNS settings", "see the DNS finding above", no_blame},
        {"working site",
         true,
         nobody,
         true,
         NetworkCause::none,
         std::nullopt,
         "",
         "",
         {"firewall", "web filter", "finding above", "not connected"}},
    };
    bool connected = false;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.connected && !connected) {
            ASSERT_TRUE(connect_host());
            connected = true;
        }
        const std::optional<UdpResponder> resolver = c.resolver();
        std::optional<WorkingSite> site;
        if (c.working_site) {
            site.emplace();
        }
        // The working site answers the check itself; elsewhere its name fails like every other.
        const AssessmentReport report = run_assessment(
            "EAST", AssessmentProgress{},
            AssessmentOptions{.speedtest = !c.working_site,
                              .connectivity_check_url = "http://check.cause.test/generate_204"});
        EXPECT_EQ(network_cause(report), c.cause);
        const std::vector<Finding> all = findings(report, FrontEnd::command_line);
        const std::string words = all_words(all);
        if (c.first) {
            ASSERT_FALSE(all.empty());
            EXPECT_EQ(all.front().check, c.first->check);
            EXPECT_EQ(all.front().severity, c.first->severity);
            EXPECT_EQ(all.front().text.rfind(c.first->text, 0), 0U) << all.front().text;
            EXPECT_EQ(occurrences(words, c.advice), 1U) << words;
            // Every check that failed keeps its finding and severity, now pointing up.
            for (const Check check : {Check::udp_suite, Check::tcp_suite, Check::speed_test}) {
                const std::vector<Finding> of_check = findings_of(all, check);
                ASSERT_EQ(of_check.size(), 1U) << check_key(check) << "\n" << words;
                EXPECT_NE(of_check.front().text.find(c.pointer), std::string::npos)
                    << of_check.front().text;
            }
            EXPECT_EQ(findings_of(all, Check::udp_suite).front().severity, Severity::error);
            EXPECT_EQ(findings_of(all, Check::speed_test).front().severity, Severity::warning);
        } else {
            EXPECT_TRUE(report.udp_ok && report.tcp_ok && is_dns_pass(report.dns_result)) << words;
            ASSERT_TRUE(report.connectivity_check);
            EXPECT_EQ(report.connectivity_check->outcome, "no-content");
            EXPECT_EQ(site->web.requests().size(), 1U) << "the check is made once";
            EXPECT_EQ(findings_of(all, Check::network).size(), 0U);
        }
        for (const std::string& blame : c.never_said) {
            EXPECT_EQ(words.find(blame), std::string::npos) << blame << "\n" << words;
        }
    }
}

}  // namespace
}  // namespace site_assessment

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    site_assessment::host_unavailable = site_assessment::make_host();
    return RUN_ALL_TESTS();
}
