// What a run reads of the computer and its network besides the checks: the
// proxy the environment names, the connectivity check against fake web
// servers on loopback, and the computer's addresses, routes and name servers
// in a network namespace of this process.
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/socket.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "child_process.hpp"
#include "fake_peers.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/connectivity_check.hpp"
#include "site_assessment_core/environment_proxy.hpp"
#include "site_assessment_core/host_network.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;
using testing::TcpBehaviour;
using testing::TcpPeer;

std::string host_unavailable;  // why the namespace could not be made, if it could not

const std::vector<std::string> PROXY_VARIABLES{"https_proxy", "HTTPS_PROXY", "all_proxy",
                                               "ALL_PROXY",   "no_proxy",    "NO_PROXY"};

// Runs first, before any test starts a thread that could read the environment.
TEST(EnvironmentProxy, TheVariableTheHttpsLibraryWouldUseWithoutCredentials) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> set;
        std::optional<EnvironmentProxy> expected;
    };
    const Case cases[] = {
        {{}, std::nullopt},
        {{{"https_proxy", "http://192.0.2.3:3128"}},
         EnvironmentProxy{"https_proxy", "http://192.0.2.3:3128"}},
        {{{"HTTPS_PROXY", "http://alice:s3cret@proxy.example:8080/"}},
         EnvironmentProxy{"HTTPS_PROXY", "http://proxy.example:8080/"}},
        {{{"all_proxy", "socks5://bob@192.0.2.4:1080"}},
         EnvironmentProxy{"all_proxy", "socks5://192.0.2.4:1080"}},
        {{{"ALL_PROXY", "192.0.2.5:3128"}, {"https_proxy", "http://192.0.2.3:3128"}},
         EnvironmentProxy{"https_proxy", "http://192.0.2.3:3128"}},
        {{{"https_proxy", "http://192.0.2.3:3128"}, {"no_proxy", "*"}}, std::nullopt},
        {{{"https_proxy", ""}}, std::nullopt},
        {{{"http_proxy", "http://192.0.2.3:3128"}}, std::nullopt},
    };
    for (const auto& c : cases) {
        for (const std::string& name : PROXY_VARIABLES) {
            ::unsetenv(name.c_str());
        }
        ::unsetenv("http_proxy");
        std::string trace;
        for (const auto& [name, value] : c.set) {
            ::setenv(name.c_str(), value.c_str(), 1);
            trace += name + "=" + value + " ";
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(environment_https_proxy(), c.expected);
    }
    for (const std::string& name : PROXY_VARIABLES) {
        ::unsetenv(name.c_str());
    }
    ::unsetenv("http_proxy");
}

Bytes text_bytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

TEST(ConnectivityCheck, EachAnswerIsReadForWhatItSays) {
    struct Case {
        const char* name;
        std::optional<TcpBehaviour> behaviour;  // nothing listens without one
        std::string answer;
        std::string outcome;
        std::optional<int> status;
        std::string location;
        std::string error;
    };
    const Case cases[] = {
        {"an open network", TcpBehaviour::http, "HTTP/1.1 204 No Content\r\n\r\n", "no-content",
         204, "", ""},
        {"a login page's redirect", TcpBehaviour::http,
         "HTTP/1.1 302 Found\r\nContent-Length: 0\r\nlocation:  "
         "http://portal.example/login?x=1\r\n\r\n",
         "redirected", 302, "http://portal.example/login?x=1", ""},
        {"a redirect without a target", TcpBehaviour::http, "HTTP/1.0 307 Temporary\r\n\r\n",
         "redirected", 307, "", ""},
        {"a page instead", TcpBehaviour::http, "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello",
         "page", 200, "", ""},
        {"not HTTP", TcpBehaviour::http, "SSH-2.0-OpenSSH_9.2\r\n\r\n", "failed", std::nullopt, "",
         "the answer is not HTTP"},
        {"a status that is no number", TcpBehaviour::http, "HTTP/1.1 2x4 Odd\r\n\r\n", "failed",
         std::nullopt, "", "the answer has no HTTP status"},
        {"reset without an answer", TcpBehaviour::reset, "", "failed", std::nullopt, "",
         "Connection reset by peer"},
        {"connection refused", std::nullopt, "", "failed", std::nullopt, "", "Connection refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<TcpPeer> peer;
        int port = testing::closed_port("127.0.0.1", SOCK_STREAM);
        if (c.behaviour) {
            peer.emplace("127.0.0.1", *c.behaviour, text_bytes(c.answer));
            port = peer->port();
        }
        const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/generate_204";
        const ConnectivityCheck check = run_connectivity_check(url, AddressFamily::any, {});
        EXPECT_EQ(check.url, url);
        EXPECT_EQ(check.outcome, c.outcome);
        EXPECT_EQ(check.http_status, c.status);
        EXPECT_EQ(check.location, c.location);
        EXPECT_EQ(check.error, c.error);
        EXPECT_EQ(check.addresses, std::vector<std::string>{"127.0.0.1"});
        if (peer && c.behaviour == TcpBehaviour::http) {
            const std::vector<Bytes> requests = peer->requests();
            ASSERT_EQ(requests.size(), 1U) << "one request, no retry";
            const Bytes& request = requests.front();
            EXPECT_EQ(std::string(request.begin(), request.end())
                          .rfind("GET /generate_204 HTTP/1.1\r\nHost: 127.0.0.1\r\n", 0),
                      0U);
        }
    }
}

TEST(ConnectivityCheck, ASilentServerEndsItWithinItsTimeOut) {
    TcpPeer silent("127.0.0.1", TcpBehaviour::silent);
    const auto start = std::chrono::steady_clock::now();
    const ConnectivityCheck check = run_connectivity_check(
        "http://127.0.0.1:" + std::to_string(silent.port()) + "/generate_204", AddressFamily::any,
        {});
    EXPECT_EQ(check.outcome, "failed");
    EXPECT_EQ(check.error, "no answer");
    // Generous: a bound against hanging, not a speed target.
    EXPECT_LT(std::chrono::steady_clock::now() - start, CONNECTIVITY_CHECK_TIMEOUT * 3);
}

TEST(ConnectivityCheck, AnAddressItCannotUseFailsWithTheReason) {
    struct Case {
        std::string url;
        std::string error;
    };
    const Case cases[] = {
        {"https://127.0.0.1/generate_204", "not an http:// URL"},
        {"http:///generate_204", "no host in the URL"},
        // Only unreachable name servers are listed here.
        {"http://unknown.signs.test/generate_204", ::gai_strerror(EAI_AGAIN)},
    };
    for (const auto& c : cases) {
        const ConnectivityCheck check = run_connectivity_check(c.url, AddressFamily::any, {});
        EXPECT_EQ(check.outcome, "failed") << c.url;
        EXPECT_EQ(check.error, c.error) << c.url;
    }
}

TEST(HostNetwork, AddressesAndDefaultRoutesBeyondLoopbackAndLinkLocal) {
    if (!host_unavailable.empty()) {
        GTEST_SKIP() << host_unavailable;
    }
    const HostNetwork alone = read_host_network();
    EXPECT_TRUE(alone.address_families.empty());
    EXPECT_TRUE(alone.route_families.empty());
    EXPECT_EQ(alone.dns_servers, (std::vector<std::string>{"192.0.2.53", "2001:db8::53"}));
    EXPECT_FALSE(is_connected(alone));

    const std::vector<std::vector<std::string>> steps{
        {"ip", "link", "add", "signs0", "type", "veth", "peer", "name", "signs1"},
        {"ip", "link", "set", "signs0", "up"},
        {"ip", "link", "set", "signs1", "up"},
        {"ip", "addr", "add", "198.18.8.2/24", "dev", "signs0"},
    };
    for (const auto& step : steps) {
        ASSERT_TRUE(testing::command_succeeds(step));
    }
    const HostNetwork addressed = read_host_network();
    EXPECT_EQ(addressed.address_families, std::vector<AddressFamily>{AddressFamily::ipv4});
    EXPECT_TRUE(addressed.route_families.empty());
    EXPECT_FALSE(is_connected(addressed)) << "an address without a route";

    ASSERT_TRUE(testing::command_succeeds({"ip", "route", "add", "default", "via", "198.18.8.1"}));
    ASSERT_TRUE(testing::command_succeeds(
        {"ip", "addr", "add", "2001:db8:8::2/64", "dev", "signs0", "nodad"}));
    ASSERT_TRUE(
        testing::command_succeeds({"ip", "-6", "route", "add", "default", "via", "2001:db8:8::1"}));
    const HostNetwork connected = read_host_network();
    EXPECT_EQ(connected.address_families,
              (std::vector<AddressFamily>{AddressFamily::ipv4, AddressFamily::ipv6}));
    EXPECT_EQ(connected.route_families,
              (std::vector<AddressFamily>{AddressFamily::ipv4, AddressFamily::ipv6}));
    EXPECT_TRUE(is_connected(connected));
}

}  // namespace
}  // namespace site_assessment

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Loopback up, names from a private hosts file (none known), name servers listed.
    site_assessment::host_unavailable = site_assessment::testing::enter_network_namespace(true);
    if (site_assessment::host_unavailable.empty() &&
        !site_assessment::testing::use_private_resolver(
            "nameserver 192.0.2.53\nnameserver 2001:db8::53\noptions timeout:1 attempts:1\n")) {
        site_assessment::host_unavailable = "no private resolver";
    }
    return RUN_ALL_TESTS();
}
