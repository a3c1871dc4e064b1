// The rule that picks a network and falls back, with scripted clients, then
// the same against the HTTPS stand-in of both networks.
#include "speedtest/network_fallback.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "progress_handlers.hpp"
#include "speedtest_client_fixture.hpp"

namespace site_assessment {
namespace {

using nlohmann::json;
using testing::server;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;

// Names the points at which a scripted client can be told to fail. No call passes none to at(), so
// a client built with it runs through without failing.
enum class Step { none, construction, choice, download, upload };

// A client whose figures are fixed and which fails at one step, if any.
class ScriptedClient : public NetworkClient {
  public:
    ScriptedClient(std::string name, Step failing, std::function<void()> fail)
        : name_(std::move(name)), failing_(failing), fail_(std::move(fail)) {
        // Runs in the constructor's body, after the members are set, so fail_ can already be
        // called here. If it throws, no client exists and the error leaves through the factory
        // that was making it.
        at(Step::construction);
    }

    std::string network_name() const override { return name_; }
    void get_best_server() override { at(Step::choice); }
    // The record has no country, so the label expected from it further down is just sponsor and
    // name, for example "Cloudflare - Lyon".
    ServerRecord best_server() const override { return {{"sponsor", name_}, {"name", "Lyon"}}; }
    double download() override {
        at(Step::download);
        return download_.bits_per_second;
    }
    double upload() override {
        at(Step::upload);
        return upload_.bits_per_second;
    }
    IdleLatency idle_latency() const override { return {12.0, 1.0, 11.0, 14.0}; }
    const PhaseMeasurement& download_measurement() const override { return download_; }
    const PhaseMeasurement& upload_measurement() const override { return upload_; }

  private:
    // The failure is whatever fail_ does. When it throws, the step ends there; when it returns,
    // the step carries on and gives its figure, which lets a test use fail_ as a plain hook at a
    // chosen step.
    void at(Step step) const {
        if (step == failing_) {
            fail_();
        }
    }

    std::string name_;
    Step failing_;
    std::function<void()> fail_;
    // Given in bits per second, so the results should read 80e6 as "80.0 Mbps" and 30e6 as a raw
    // upload of 30.0. The empty braces leave out latency under load and samples.
    PhaseMeasurement download_{80e6, {}, {}};
    PhaseMeasurement upload_{30e6, {}, {}};
};

// What one network's client does in a case. An empty pair of braces in a case table stands for a
// client that measures without trouble.
struct Script {
    Step failing = Step::none;
    std::function<void()> fail = [] {};
};

std::function<void()> speedtest_error(const std::string& message, const std::string& summary) {
    // Captures by value: the returned function runs long after the two reference parameters, often
    // temporaries, are gone.
    return [=] { throw SpeedtestError(message, summary); };
}

// Each case runs two scripted networks in order and checks three things: who measured, what the
// error says if nobody did, and which networks were started at all.
TEST(MeasureFirstThatWorks, FallsBackOnlyOnSpeedTestErrors) {
    const auto resolve_first = speedtest_error(
        "Could not get a list of speed-test servers: server list "
        "https://www.speedtest.net/api/js/servers: Could not resolve host",
        "could not resolve www.speedtest.net");
    const auto resolve_second =
        speedtest_error("Latency test against speed.cloudflare.com failed: Could not resolve host",
                        "could not resolve speed.cloudflare.com");
    struct Case {
        const char* name;
        Script first;
        Script second;
        // Expected names in the order in which the networks were announced. A network absent here
        // must not have been started.
        std::vector<std::string> tried;
        const char* measured_by;  // nullptr: an error
        const char* error;
        std::vector<std::string> failure_parts;  // in each network's whole error
    };
    // The last two cases show where the joint error gets its text. With a summary, that is used;
    // with an empty one, the whole message is, less its closing full stop: "moved no data in 8.0
    // s." becomes "moved no data in 8.0 s; Cloudflare: ...". The failure kept for each network
    // retains the stop, as failure_parts expects.
    const Case cases[] = {
        {"first measures", {}, {}, {"speedtest.net"}, "speedtest.net", "", {}},
        {"first fails to choose",
         {Step::choice, resolve_first},
         {},
         {"speedtest.net", "Cloudflare"},
         "Cloudflare",
         "",
         {}},
        {"first cannot be made",
         {Step::construction, resolve_first},
         {},
         {"speedtest.net", "Cloudflare"},
         "Cloudflare",
         "",
         {}},
        {"first fails its upload",
         {Step::upload, speedtest_error("Upload from st1:8080 failed: HTTP status 500", "")},
         {},
         {"speedtest.net", "Cloudflare"},
         "Cloudflare",
         "",
         {}},
        {"both fail",
         {Step::choice, resolve_first},
         {Step::choice, resolve_second},
         {"speedtest.net", "Cloudflare"},
         nullptr,
         "speedtest.net: could not resolve www.speedtest.net; Cloudflare: could not resolve "
         "speed.cloudflare.com",
         {"server list https://www.speedtest.net/api/js/servers",
          "Latency test against speed.cloudflare.com"}},
        {"both fail without a summary",
         {Step::download, speedtest_error("Download from st1:8080 moved no data in 8.0 s.", "")},
         {Step::upload,
          speedtest_error("Upload from speed.cloudflare.com failed: HTTP status 429", "")},
         {"speedtest.net", "Cloudflare"},
         nullptr,
         "speedtest.net: Download from st1:8080 moved no data in 8.0 s; Cloudflare: Upload from "
         "speed.cloudflare.com failed: HTTP status 429",
         {"moved no data in 8.0 s.", "HTTP status 429"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> tried;
        // Building a candidate makes no client yet. The name and script are copied into the
        // factory, and the client comes into being only when the code under test calls it, so a
        // failure at construction happens inside the measured attempt.
        const auto candidate = [](const char* name, const Script& script) {
            return NetworkCandidate{name, [=] {
                                        return std::make_unique<ScriptedClient>(
                                            name, script.failing, script.fail);
                                    }};
        };
        const std::vector<NetworkCandidate> candidates{candidate("speedtest.net", c.first),
                                                       candidate("Cloudflare", c.second)};
        // Writes into this case's own list by reference, so the list must outlive the measurement
        // that follows.
        const AssessmentProgress started = observe(
            [&](const SpeedtestNetworkStarted& network) { tried.push_back(network.network); });
        if (c.measured_by != nullptr) {
            const SpeedResults results = measure_first_that_works(candidates, started);
            EXPECT_EQ(results.network, c.measured_by);
            // The sponsor in the scripted record is the network's name, so this also proves that
            // the server came from the same client as the figures.
            EXPECT_EQ(results.server, std::string(c.measured_by) + " - Lyon");
            EXPECT_EQ(results.download, "80.0 Mbps");
            EXPECT_EQ(results.upload_mbps_raw, 30.0);
        } else {
            // Caught by hand instead of with EXPECT_THROW because the error's text and its list of
            // failures are both checked.
            try {
                measure_first_that_works(candidates, started);
                ADD_FAILURE() << "expected a failure";
            } catch (const SpeedtestError& error) {
                EXPECT_STREQ(error.what(), c.error);
                // Must hold before the loop indexes the list. The failures are expected in the
                // order of the attempts, which is why entry i is compared with tried[i].
                ASSERT_EQ(error.network_failures().size(), 2u);
                for (std::size_t i = 0; i < 2; ++i) {
                    EXPECT_EQ(error.network_failures()[i].network, c.tried[i]);
                    EXPECT_NE(error.network_failures()[i].error.find(c.failure_parts[i]),
                              std::string::npos)
                        << error.network_failures()[i].error;
                }
            }
        }
        // Checked for success and failure alike. In the first case it shows that the second
        // network is left alone once the first has measured.
        EXPECT_EQ(tried, c.tried);
    }
}

// Pins the order of events across a fallback: the first network is announced, its failure is told
// with the reason, the second is announced, and its server and idle figures arrive before any
// download begins.
TEST(MeasureFirstThatWorks, TellsWhyANetworkFailedAndTheIdleFiguresBeforeTheDownload) {
    std::vector<std::string> heard;
    const auto candidate = [](const char* name, const Script& script) {
        return NetworkCandidate{
            name,
            [=] { return std::make_unique<ScriptedClient>(name, script.failing, script.fail); }};
    };
    // The first candidate's summary ends in a full stop and the expected event has none, so the
    // stop is dropped here as it is in a joint error. Its longer message must not appear among the
    // events.
    const std::vector<NetworkCandidate> candidates{
        candidate("speedtest.net",
                  {Step::choice, speedtest_error("Could not get a list of servers: no host.",
                                                 "could not resolve www.speedtest.net.")}),
        // Not a failure: the hook only marks when the download starts.
        candidate("Cloudflare", {Step::download, [&] { heard.push_back("download"); }})};
    const AssessmentProgress progress = observe(
        [&](const SpeedtestNetworkStarted& started) {
            heard.push_back("network " + started.network);
        },
        [&](const SpeedtestNetworkFailed& failed) {
            heard.push_back(failed.network + " failed: " + failed.summary);
        },
        [&](const ServerChosen& chosen) {
            // Results so far hold the choice and the idle latency only, so the download text is
            // still empty. to_string(1.0) gives "1.000000", cut to "1.0"; a jitter that was not
            // set would show up as "-1." instead.
            const SpeedResults& so_far = chosen.so_far;
            heard.push_back("chosen " + so_far.server + ", " + so_far.ping + ", jitter " +
                            std::to_string(so_far.jitter_ms.value_or(-1)).substr(0, 3) + " on " +
                            so_far.network + ", download '" + so_far.download + "'");
        });

    // The results are not needed. The hook at the download step returns normally, so the second
    // network completes and nothing is thrown.
    measure_first_that_works(candidates, progress);
    EXPECT_EQ(
        heard,
        (std::vector<std::string>{
            "network speedtest.net", "speedtest.net failed: could not resolve www.speedtest.net",
            "network Cloudflare",
            "chosen Cloudflare - Lyon, 12 ms, jitter 1.0 on Cloudflare, download ''", "download"}));
}

// A failure that is not a SpeedtestError does not speak about the network, so trying another one
// would hide it. It has to reach the caller unchanged.
TEST(MeasureFirstThatWorks, OtherErrorsEndTheSpeedTest) {
    bool second_made = false;
    const std::vector<NetworkCandidate> candidates{
        {"speedtest.net",
         [] {
             return std::make_unique<ScriptedClient>("speedtest.net", Step::download, [] {
                 throw std::runtime_error("random source failed");
             });
         }},
        {"Cloudflare", [&]() -> std::unique_ptr<NetworkClient> {
             // Must not run. The flag tells whether it did, whatever became of the null client it
             // returns.
             second_made = true;
             return nullptr;
         }}};
    EXPECT_THROW(measure_first_that_works(candidates, {}), std::runtime_error);
    EXPECT_FALSE(second_made);
}

TEST(NetworkCandidates, FollowTheChoice) {
    using enum SpeedtestNetworkChoice;
    PublicNetworkOptions options;
    // Holds the options by reference, so the server number set further down takes effect in the
    // later call.
    const auto names = [&](SpeedtestNetworkChoice choice) {
        std::vector<std::string> list;
        for (const auto& candidate : network_candidates(choice, options)) {
            list.push_back(candidate.name);
        }
        return list;
    };
    EXPECT_EQ(names(automatic), (std::vector<std::string>{"speedtest.net", "Cloudflare"}));
    EXPECT_EQ(names(speedtest_net), (std::vector<std::string>{"speedtest.net"}));
    EXPECT_EQ(names(cloudflare), (std::vector<std::string>{"Cloudflare"}));
    // The same automatic choice that gave two candidates above now gives one, because a server
    // number belongs to one network only.
    options.speedtest_net_server = "4711";
    EXPECT_EQ(names(automatic), (std::vector<std::string>{"speedtest.net"}))
        << "no other network stands in for the server asked for";
}

// Both networks played by the stand-in.
class PublicNetworksTest : public SpeedtestClientTest {
  protected:
    static PublicNetworkOptions options_for(const SpeedtestStandIn& standin) {
        const SpeedtestClientOptions speedtest_net = SpeedtestClientTest::options_for(standin);
        PublicNetworkOptions options;
        options.client = speedtest_net;
        options.speedtest_net_endpoints = speedtest_net.endpoints;
        options.cloudflare_edge = standin.edge_url();
        return options;
    }

    // City and country supply the label the tests expect, "Cloudflare - Frankfurt am Main, DE".
    // The faults map a request path to the way it should fail.
    static json edge(json faults = json::object()) {
        return {
            {"colo", "FRA"}, {"city", "Frankfurt am Main"}, {"country", "DE"}, {"faults", faults}};
    }

    // All four paths need the fault. The client turns to the XML lists when the JSON list fails,
    // so one healthy path could still yield a server and prevent the fallback.
    static json every_list(const char* fault) {
        return {{"/api/js/servers", fault},
                {"/speedtest-config.php", fault},
                {"/speedtest-servers-static.php", fault},
                {"/speedtest-servers.php", fault}};
    }

    // Which networks' servers saw requests, in the order of their first one.
    static std::vector<std::string> networks_asked(const SpeedtestStandIn& standin) {
        std::vector<std::string> asked;
        for (const auto& request : standin.requests()) {
            const std::string network =
                request["server"] == "edge" ? "Cloudflare" : "speedtest.net";
            // Only a change of network adds an entry, so a run of requests to one network counts
            // once. Going back to the first network after the second would give three entries and
            // fail the comparison with two.
            if (asked.empty() || asked.back() != network) {
                asked.push_back(network);
            }
        }
        return asked;
    }
};

TEST_F(PublicNetworksTest, AutomaticChoiceFallsBackToTheEdge) {
    struct Case {
        const char* name;
        json directory_faults;
        json server_faults;
        json edge_faults;
        // Serves twice, for the networks announced and for those whose servers saw requests. In a
        // successful case its last entry is also the network that measured.
        std::vector<std::string> asked;
        const char* server;  // nullptr: both fail
        std::vector<std::string> error_parts;
    };
    // The third case differs from the blocked ones: the list is answered and a server is chosen,
    // and only the download fails. The fallback must therefore also work after a choice has been
    // made.
    const Case cases[] = {
        {"first network healthy",
         json::object(),
         json::object(),
         json::object(),
         {"speedtest.net"},
         "Lyon Net - Lyon, Testland",
         {}},
        {"first network blocked",
         every_list("403"),
         json::object(),
         json::object(),
         {"speedtest.net", "Cloudflare"},
         "Cloudflare - Frankfurt am Main, DE",
         {}},
        {"first network's server fails",
         json::object(),
         {{"/download", "500"}},
         json::object(),
         {"speedtest.net", "Cloudflare"},
         "Cloudflare - Frankfurt am Main, DE",
         {}},
        {"both blocked",
         every_list("403"),
         json::object(),
         {{"/__down", "403"}},
         {"speedtest.net", "Cloudflare"},
         nullptr,
         {"speedtest.net: 127.0.0.1 answered HTTP status 403; Cloudflare: 127.0.0.1 answered HTTP "
          "status 403"}},
        {"both rate-limited",
         every_list("429"),
         json::object(),
         {{"/__down", "429"}},
         {"speedtest.net", "Cloudflare"},
         nullptr,
         {"speedtest.net: 127.0.0.1 answered HTTP status 429; Cloudflare: 127.0.0.1 answered HTTP "
          "status 429"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedtestStandIn standin({{"directory", {{"faults", c.directory_faults}}},
                                  {"servers", {server("1", "Lyon", 0, c.server_faults)}},
                                  {"edge", edge(c.edge_faults)}},
                                 *certificates_);
        PublicNetworkOptions options = options_for(standin);
        std::vector<std::string> announced;
        options.client.progress = observe(
            [&](const SpeedtestNetworkStarted& started) { announced.push_back(started.network); });
        const auto start = std::chrono::steady_clock::now();
        if (c.server != nullptr) {
            const SpeedResults results =
                measure_on_public_networks(SpeedtestNetworkChoice::automatic, options);
            // The label shows which network's server was measured, independently of the network
            // name compared next.
            EXPECT_EQ(results.server, c.server);
            EXPECT_EQ(results.network, c.asked.back());
            EXPECT_GT(results.upload_mbps_raw, 0.0);
            // The data used is counted in each direction.
            EXPECT_GT(results.download_bytes, 0u);
            EXPECT_GT(results.upload_bytes, 0u);
        } else {
            try {
                measure_on_public_networks(SpeedtestNetworkChoice::automatic, options);
                ADD_FAILURE() << "expected a failure";
            } catch (const SpeedtestError& error) {
                // Compared as a whole, not searched for a part, so the order of the networks and
                // the separator between them count too.
                EXPECT_EQ(error.what(), c.error_parts[0]);
                ASSERT_EQ(error.network_failures().size(), 2u);
                // The joint error holds only short reasons; the full message of each network is
                // kept beside it. These checks find the step that failed: the list for the first
                // network, the latency test for the second.
                EXPECT_NE(error.network_failures()[0].error.find(
                              "Could not get a list of speed-test servers:"),
                          std::string::npos);
                EXPECT_NE(
                    error.network_failures()[1].error.find("Latency test against 127.0.0.1 failed"),
                    std::string::npos);
            }
            // Two networks are tried one after the other, so the time allowed is twice that of one
            // failing run: 16 s at the default scale.
            EXPECT_LT(std::chrono::steady_clock::now() - start, 2 * testing::failure_bound());
        }
        EXPECT_EQ(announced, c.asked);
        EXPECT_EQ(networks_asked(standin), c.asked);
    }
}

// With one network chosen, its failure is the final answer. Each round breaks the chosen network
// and leaves the other healthy, so a fallback would show as a success or as extra requests.
TEST_F(PublicNetworksTest, OneNetworkChosenIsTheOnlyOneAsked) {
    for (const auto choice :
         {SpeedtestNetworkChoice::speedtest_net, SpeedtestNetworkChoice::cloudflare}) {
        const bool edge_only = choice == SpeedtestNetworkChoice::cloudflare;
        // The network chosen fails; the other would measure, but is not asked.
        SpeedtestStandIn standin(
            {{"directory", {{"faults", edge_only ? json::object() : every_list("403")}}},
             {"servers", {server("1", "Lyon", 0)}},
             {"edge", edge(edge_only ? json{{"/__down", "403"}} : json::object())}},
            *certificates_);
        try {
            measure_on_public_networks(choice, options_for(standin));
            ADD_FAILURE() << "expected a failure";
        } catch (const SpeedtestError& error) {
            // A single failure is still reported with the network's name in front, in the same
            // form as the joint error.
            EXPECT_EQ(error.what(), std::string(edge_only ? "Cloudflare" : "speedtest.net") +
                                        ": 127.0.0.1 answered HTTP status 403");
            EXPECT_EQ(error.network_failures().size(), 1u);
        }
        EXPECT_EQ(networks_asked(standin),
                  std::vector<std::string>{edge_only ? "Cloudflare" : "speedtest.net"});
    }
}

// With the first network switched off entirely, the camera estimate still
// comes, measured against the edge within the bounds the first network's
// rate test keeps. The stand-in paces what it reads, so on loopback the
// receive buffers let a short upload read somewhat high; the benchmark on
// shaped links holds the real accuracy.
TEST_F(PublicNetworksTest, CameraEstimateComesFromTheEdgeWhenTheFirstNetworkIsOff) {
    json limited = edge();
    limited["rate_mbps"] = 40;
    SpeedtestStandIn standin({{"directory", {{"faults", every_list("403")}}}, {"edge", limited}},
                             *certificates_);
    PublicNetworkOptions options = options_for(standin);
    // Longer than the quick 300 and 700 ms, so that the paced rate has time to show after the
    // start of the transfer is discarded.
    options.client.timings.download_discard = std::chrono::milliseconds(500);
    options.client.timings.download_measure = std::chrono::milliseconds(1'500);
    options.client.timings.upload_discard = std::chrono::milliseconds(500);
    options.client.timings.upload_measure = std::chrono::milliseconds(1'500);
    const SpeedResults results =
        measure_on_public_networks(SpeedtestNetworkChoice::automatic, options);
    EXPECT_EQ(results.network, "Cloudflare");
    // stod stops at the first character that is not part of the number, so the unit after the
    // figure does no harm.
    const double download_mbps = std::stod(results.download);
    EXPECT_GT(download_mbps, 40 * 0.7);
    EXPECT_LT(download_mbps, 40 * 1.1);
    EXPECT_GT(results.upload_mbps_raw, 40 * 0.7);
    EXPECT_LT(results.upload_mbps_raw, 40 * 1.25);
    const CameraCapacity capacity = camera_capacity_text(results.upload_mbps_raw);
    EXPECT_GE(std::stoi(capacity.cloud), 9);
    EXPECT_LE(std::stoi(capacity.cloud), 16);
}

}  // namespace
}  // namespace site_assessment
