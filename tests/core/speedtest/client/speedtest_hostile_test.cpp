// The speed-test network turned hostile, played by the HTTPS stand-in: lists
// with hosts that would change our URLs, redirects away from HTTPS or in a
// circle, a certificate for another name and a download without end. Each run
// ends in time, with a correct result or an error that says what went wrong,
// and sends nothing where it should not. (Test servers that fail, stall, reset
// or flood are in speedtest_client_test.cpp.)
#include <chrono>
#include <string>
#include <vector>

#include "fake_peers.hpp"
#include "speedtest_client_fixture.hpp"

namespace site_assessment {
namespace {

using nlohmann::json;
using testing::server;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;
using Clock = std::chrono::steady_clock;

// With no failure expected, the directory must lead to server "1".
class SpeedtestHostileNetworkTest : public SpeedtestClientTest {
  protected:
    static void expect_server_one_or_failure(const SpeedtestStandIn& standin,
                                             const std::vector<std::string>& failure_parts) {
        if (!failure_parts.empty()) {
            expect_failure(standin, failure_parts);
            return;
        }
        SpeedtestClient client(options_for(standin));
        client.get_best_server();
        EXPECT_EQ(client.best_server().at("id"), "1");
    }
};

std::vector<std::string> servers_asked(const SpeedtestStandIn& standin) {
    std::vector<std::string> asked;
    for (const auto& request : standin.requests()) {
        if (!request["server"].is_null()) {
            asked.push_back(request["server"].get<std::string>());
        }
    }
    return asked;
}

// Records whose host would put a path, credentials, another scheme or a bad
// port into the URL; each names its own listening stand-in server ("{port}"
// is the port it bound), so a request built from it would show up in the log.
json hostile_servers() {
    json servers = json::array();
    const auto add = [&](const std::string& id, const std::string& host) {
        json record = server(id, "Hostile " + id, 0);
        record["host"] = host;
        servers.push_back(record);
    };
    const std::string p = "{port}";
    for (int i = 0; i < 9; ++i) {
        const std::string hosts[] = {
            "127.0.0.1:" + p + "/speedtest/x",  // a path
            "user:secret@127.0.0.1:" + p,       // credentials
            "http://127.0.0.1:" + p,            // another scheme
            "https://127.0.0.1:" + p,           // a scheme at all
            "127.0.0.1:0",                      // ports that are no port
            "127.0.0.1:65536",
            "127.0.0.1:" + p + "abc",
            "127.0.0.1:-" + p,
            "127.0.0.1",  // no port
        };
        add("h" + std::to_string(i), hosts[i]);
    }
    return servers;
}

TEST_F(SpeedtestHostileNetworkTest, HostsThatWouldChangeTheUrlAreSkipped) {
    struct Case {
        const char* name;
        json directory_faults;
        bool with_good_server;
        std::vector<std::string> failure_parts;  // empty: server "1" is chosen
    };
    const Case cases[] = {
        {"JSON list", json::object(), true, {}},
        {"XML list", {{"/api/js/servers", "500"}}, true, {}},
        {"nothing usable",
         json::object(),
         false,
         {"Could not get a list of speed-test servers:", "no usable server in the list"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json servers = hostile_servers();
        if (c.with_good_server) {
            servers.push_back(server("1", "Lyon", 0));
        }
        SpeedtestStandIn standin(
            {{"directory", {{"faults", c.directory_faults}}}, {"servers", servers}},
            *certificates_);
        expect_server_one_or_failure(standin, c.failure_parts);
        for (const auto& asked : servers_asked(standin)) {
            EXPECT_EQ(asked, "1") << "a request was built from a hostile host";
        }
    }
}

TEST_F(SpeedtestHostileNetworkTest, DirectoryRedirectsStayOnHttps) {
    const std::vector<std::string> documents{"/api/js/servers", "/speedtest-config.php",
                                             "/speedtest-servers-static.php",
                                             "/speedtest-servers.php"};
    // A plain listener as the target of the plain-HTTP redirects: it must
    // never see a connection.
    testing::TcpPeer plain_http("127.0.0.1", testing::TcpBehaviour::close);
    struct Case {
        const char* name;
        std::string target;  // redirect every document to this base + its own path
        std::vector<std::string> failure_parts;  // empty: server "1" is chosen
    };
    // "{port}" is the port the directory bound.
    const Case cases[] = {
        {"to plain HTTP",
         "http://127.0.0.1:" + std::to_string(plain_http.port()) + "/moved",
         {"Could not get a list of speed-test servers:", "Protocol \"http\" not supported"}},
        {"to another host name over HTTPS", "https://localhost:{port}/moved", {}},
        {"in a circle",
         "https://127.0.0.1:{port}",
         {"Could not get a list of speed-test servers:", "Maximum (3) redirects"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json faults = json::object();
        for (const auto& path : documents) {
            faults[path] = "redirect:" + c.target + path;
        }
        SpeedtestStandIn standin(
            {{"directory", {{"faults", faults}}}, {"servers", {server("1", "Lyon", 0)}}},
            *certificates_);
        expect_server_one_or_failure(standin, c.failure_parts);
    }
    EXPECT_TRUE(plain_http.requests().empty()) << "a plain-HTTP request was sent";
}

TEST_F(SpeedtestHostileNetworkTest, CertificateForAnotherNameIsRefused) {
    const testing::TestCertificates elsewhere({"elsewhere.test"});
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, elsewhere);
    SpeedtestClientOptions options = options_for(standin);
    options.extra_ca_file = elsewhere.ca_file();  // the issuer is trusted; the name is wrong
    expect_failure(
        options, {"Could not get a list of speed-test servers:",
                  "no alternative certificate subject name matches target host name '127.0.0.1'"});
    EXPECT_TRUE(standin.requests().empty()) << "a request went through";
}

TEST_F(SpeedtestHostileNetworkTest, DownloadWithoutEndIsCutAtTheDeadline) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0, {{"/download", "endless"}})}}},
                             *certificates_);
    SpeedtestClient client(options_for(standin));
    client.get_best_server();
    const auto start = Clock::now();
    const double bits_per_second = client.download();
    const auto took = Clock::now() - start;
    EXPECT_GT(bits_per_second, 0.0);
    const auto timings = testing::quick_timings();
    EXPECT_GE(took, timings.download_discard + timings.download_measure);
    EXPECT_LT(took, timings.download_discard + timings.download_measure + testing::scaled(1'000));
}

}  // namespace
}  // namespace site_assessment
