// A stop in the middle of the speed test, against the HTTPS stand-in of both
// networks: wherever the client waits, it ends with AssessmentStopped within
// a second, never falls back to the other network, leaves no connection open
// and sends no further request; a run made afterwards measures as usual.
#include <dirent.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>

#include "site_assessment_core/assessment.hpp"
#include "speedtest/network_fallback.hpp"
#include "speedtest_client_fixture.hpp"

namespace site_assessment {
namespace {

using nlohmann::json;
using testing::scaled;
using testing::server;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds STOP_BOUND{1'000};
// How long the stand-in's log is watched for a request after the stop.
constexpr std::chrono::milliseconds QUIET_AFTER_STOP{300};

// The socket inodes this process holds open.
std::set<std::string> own_socket_inodes() {
    std::set<std::string> inodes;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) {
        return inodes;
    }
    while (const dirent* entry = readdir(fds)) {
        char target[64] = {};
        const std::string link = std::string("/proc/self/fd/") + entry->d_name;
        const ssize_t length = readlink(link.c_str(), target, sizeof target - 1);
        const std::string text(target, length > 0 ? static_cast<std::size_t>(length) : 0);
        if (text.rfind("socket:[", 0) == 0) {
            inodes.insert(text.substr(8, text.size() - 9));
        }
    }
    closedir(fds);
    return inodes;
}

// TCP connections of this process that are still established: a transfer
// that goes on needs one.
int own_established_connections() {
    const std::set<std::string> inodes = own_socket_inodes();
    int established = 0;
    for (const char* table : {"/proc/self/net/tcp", "/proc/self/net/tcp6"}) {
        std::ifstream file(table);
        std::string line;
        std::getline(file, line);  // the column names
        while (std::getline(file, line)) {
            std::istringstream fields(line);
            std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
            fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
                timeout >> inode;
            if (state == "01" && inodes.count(inode) != 0) {
                ++established;
            }
        }
    }
    return established;
}

// Asks for a stop a little after the stand-in first saw a request for `path`,
// and notes when it asked.
class StopOnRequest {
  public:
    StopOnRequest(const SpeedtestStandIn& standin, std::string path, std::stop_source source)
        : watcher_([&standin, path = std::move(path), source, this](std::stop_token done) mutable {
              while (!done.stop_requested() && !seen(standin, path)) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(20));
              }
              if (done.stop_requested()) {
                  return;
              }
              // Well into the wait that the request began.
              std::this_thread::sleep_for(scaled(200));
              asked_at_ = Clock::now();
              source.request_stop();
          }) {}

    // When the stop was asked for; joins the watcher first.
    std::optional<Clock::time_point> asked_at() {
        watcher_.request_stop();
        watcher_.join();
        return asked_at_;
    }

  private:
    static bool seen(const SpeedtestStandIn& standin, const std::string& path) {
        try {
            for (const auto& request : standin.requests()) {
                if (request["path"] == path) {
                    return true;
                }
            }
        } catch (const json::parse_error&) {
            // A line the stand-in is still writing; the next look sees it whole.
        }
        return false;
    }

    std::optional<Clock::time_point> asked_at_;
    std::jthread watcher_;  // last: it uses the members above
};

class SpeedtestStopTest : public SpeedtestClientTest {
  protected:
    // Time-outs far beyond the stop, so that only the stop can end a wait.
    static PublicNetworkOptions options_for(const SpeedtestStandIn& standin, std::stop_token stop) {
        SpeedtestTimings timings = testing::quick_timings();
        timings.stall_timeout = scaled(10'000);
        timings.directory_timeout = scaled(10'000);
        timings.latency_timeout = scaled(10'000);
        const SpeedtestClientOptions speedtest_net = SpeedtestClientTest::options_for(standin);
        PublicNetworkOptions options;
        options.client = speedtest_net;
        options.client.timings = timings;
        options.client.stop = std::move(stop);
        options.speedtest_net_endpoints = speedtest_net.endpoints;
        options.cloudflare_edge = standin.edge_url();
        return options;
    }

    static json edge(json faults = json::object()) {
        return {
            {"colo", "FRA"}, {"city", "Frankfurt am Main"}, {"country", "DE"}, {"faults", faults}};
    }

    static bool edge_asked(const SpeedtestStandIn& standin) {
        for (const auto& request : standin.requests()) {
            if (request["server"] == "edge") {
                return true;
            }
        }
        return false;
    }
};

TEST_F(SpeedtestStopTest, StopEndsTheSpeedTestWithinASecondWhereverItWaits) {
    const json no_lists = {{"/api/js/servers", "403"},
                           {"/speedtest-config.php", "403"},
                           {"/speedtest-servers-static.php", "403"},
                           {"/speedtest-servers.php", "403"}};
    struct Case {
        const char* name;
        json directory_faults;
        json server_spec;
        json edge_faults;
        const char* stop_after;  // the path whose request the stop follows
        bool on_the_edge;        // else speedtest.net, and the edge is never asked
    };
    const json none = json::object();
    json flowing = server("1", "Lyon", 0);
    flowing["rate_mbps"] = 20;
    const Case cases[] = {
        {"server list stalls",
         {{"/api/js/servers", "stall"}},
         server("1", "Lyon", 0),
         none,
         "/api/js/servers",
         false},
        {"latency probe stalls", none,
         server("1", "Lyon", 0, {{"/speedtest/latency.txt", "stall"}}), none,
         "/speedtest/latency.txt", false},
        {"download stalls", none, server("1", "Lyon", 0, {{"/download", "stall"}}), none,
         "/download", false},
        {"download flows", none, flowing, none, "/download", false},
        {"upload stalls", none, server("1", "Lyon", 0, {{"/upload", "stall"}}), none, "/upload",
         false},
        {"edge latency probe stalls",
         no_lists,
         server("1", "Lyon", 0),
         {{"/__down", "stall"}},
         "/__down",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedtestStandIn standin({{"directory", {{"faults", c.directory_faults}}},
                                  {"servers", {c.server_spec}},
                                  {"edge", edge(c.edge_faults)}},
                                 *certificates_);
        std::stop_source source;
        const PublicNetworkOptions options = options_for(standin, source.get_token());
        StopOnRequest stopper(standin, c.stop_after, source);
        const auto started = Clock::now();
        try {
            const SpeedResults results =
                measure_on_public_networks(SpeedtestNetworkChoice::automatic, options);
            ADD_FAILURE() << "a stopped speed test measured " << results.download;
        } catch (const AssessmentStopped&) {
        } catch (const std::exception& error) {
            ADD_FAILURE() << "a stop ended the speed test with: " << error.what();
        }
        const auto ended = Clock::now();
        const auto asked = stopper.asked_at();
        ASSERT_TRUE(asked.has_value()) << "the run ended before the stop";
        EXPECT_LT(ended - *asked, STOP_BOUND);
        EXPECT_LT(ended - started, testing::failure_bound());
        EXPECT_EQ(own_established_connections(), 0) << "a connection outlived the stop";
        const std::size_t requests_at_stop = standin.requests().size();
        std::this_thread::sleep_for(QUIET_AFTER_STOP);
        EXPECT_EQ(standin.requests().size(), requests_at_stop) << "a request after the stop";
        if (!c.on_the_edge) {
            EXPECT_FALSE(edge_asked(standin)) << "a stop moved on to the other network";
        }
        std::cout << c.name << ": stopped in "
                  << std::chrono::duration<double, std::milli>(ended - *asked).count() << " ms\n";
    }

    // Nothing of a stopped run lingers to spoil the next one.
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}, {"edge", edge()}},
                             *certificates_);
    const SpeedResults results = measure_on_public_networks(
        SpeedtestNetworkChoice::automatic, options_for(standin, std::stop_source().get_token()));
    EXPECT_EQ(results.network, SPEEDTEST_NET_NAME);
    EXPECT_FALSE(results.download.empty());
}

}  // namespace
}  // namespace site_assessment
