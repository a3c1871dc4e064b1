// Our client of Cloudflare's edge against the HTTPS stand-in: where the edge
// says it stands, its idle latency, the transfers and the ways it can fail.
#include "speedtest/cloudflare/cloudflare_edge.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "progress_handlers.hpp"
#include "speedtest_client_fixture.hpp"

namespace site_assessment {
namespace {

using nlohmann::json;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;

json frankfurt() { return {{"colo", "FRA"}, {"city", "Frankfurt am Main"}, {"country", "DE"}}; }

class CloudflareEdgeTest : public SpeedtestClientTest {
  protected:
    static CloudflareClientOptions edge_options(const SpeedtestStandIn& standin) {
        CloudflareClientOptions options;
        options.edge = standin.edge_url();
        options.extra_ca_file = certificates_->ca_file();
        options.timings = testing::quick_timings();
        return options;
    }

    // Compares the path alone. The query is recorded separately, so "/__down" finds the empty
    // latency downloads as well as the large ones. Returns copies in the order of the record.
    static std::vector<json> requests_to(const SpeedtestStandIn& standin, const std::string& path) {
        std::vector<json> found;
        for (const auto& request : standin.requests()) {
            if (request["path"] == path) {
                found.push_back(request);
            }
        }
        return found;
    }
};

TEST_F(CloudflareEdgeTest, MeasuresWithOurRequests) {
    SpeedtestStandIn standin({{"edge", frankfurt()}}, *certificates_);
    std::vector<SpeedtestPhase> phases;
    CloudflareClientOptions options = edge_options(standin);
    // Windows long enough for the least number of loaded probes.
    options.timings.download_measure = testing::scaled(1'500);
    options.timings.upload_measure = testing::scaled(1'500);
    // Keeps a phase only when it differs from the one before, so many reports of one phase leave
    // one entry. A phase that came back later would be added again and fail the comparison of the
    // order below.
    options.progress = observe([&](const SpeedtestRate& rate) {
        if (phases.empty() || phases.back() != rate.phase) {
            phases.push_back(rate.phase);
        }
    });
    CloudflareClient client(std::move(options));

    const SpeedResults results = measure_with(client);

    EXPECT_EQ(results.network, "Cloudflare");
    EXPECT_EQ(results.server, "Cloudflare - Frankfurt am Main, DE");
    EXPECT_NE(results.download, "0.0 Mbps");
    EXPECT_GT(results.upload_mbps_raw, 0.0);
    EXPECT_EQ(phases,
              (std::vector<SpeedtestPhase>{SpeedtestPhase::choosing_server,
                                           SpeedtestPhase::download, SpeedtestPhase::upload}));
    // Idle and loaded latency from the edge's own probe.
    EXPECT_TRUE(results.jitter_ms);
    EXPECT_TRUE(results.download_latency_ms) << results.download_latency_note;
    EXPECT_TRUE(results.upload_latency_ms) << results.upload_latency_note;

    std::set<std::string> download_sizes;
    for (const auto& request : standin.requests()) {
        const json& headers = request["headers"];
        // rfind with position 0 can only match at the start: it gives 0 for the prefix and npos
        // otherwise. The version after the slash is left open.
        EXPECT_EQ(headers.value("user-agent", "").rfind("SiteAssessmentTool/", 0), 0u);
        EXPECT_EQ(headers.value("cache-control", ""), "no-cache");
        if (request["path"] == "/__down") {
            // A set, because the check below is about which sizes were asked for and not how
            // often.
            download_sizes.insert(request["query"].get<std::string>());
        } else if (request["path"] == "/__up") {
            // The length is declared up front, so the body must not be chunked. An Expect header
            // would let the client wait for a 100 answer before it sends the body, and that wait
            // would count against the upload rate.
            EXPECT_EQ(headers.value("content-length", ""), "25000000");
            EXPECT_EQ(headers.value("content-type", ""), "application/octet-stream");
            EXPECT_FALSE(headers.contains("expect"));
            EXPECT_FALSE(headers.contains("transfer-encoding"));
        } else {
            // A request for /meta lands here too: with the place named in the headers, the client
            // has no reason to ask for it.
            ADD_FAILURE() << "unexpected request " << request;
        }
    }
    // Empty downloads for latency, 25 MB for throughput: well below the size
    // that the edge refuses without a Referer.
    EXPECT_EQ(download_sizes, (std::set<std::string>{"bytes=0", "bytes=25000000"}));
    EXPECT_GE(requests_to(standin, "/__up").size(), 4u);
}

TEST_F(CloudflareEdgeTest, LabelComesFromHeadersThenMetaThenTheColoCode) {
    // Both helpers take the edge by value and return the changed copy, so calls can be nested: the
    // city is erased first and a fault for /meta added to the result.
    const auto without = [](json edge, const char* key) {
        edge.erase(key);
        return edge;
    };
    const auto with = [](json edge, const char* key, json value) {
        edge[key] = value;
        return edge;
    };
    // The place is then to be had from /meta alone. With /meta broken as well, as in the last
    // case, nothing is left and the label ends in "Unknown".
    const json no_headers = with(frankfurt(), "meta_headers", false);
    struct Case {
        const char* name;
        json edge;
        const char* label;
        bool asks_meta;
    };
    // A missing city is what sends the client to /meta, even when the headers gave the colo code
    // and the country. If /meta brings no city either, what the headers said is kept: FRA and DE
    // become "Cloudflare - FRA, DE".
    const Case cases[] = {
        {"headers say all", frankfurt(), "Cloudflare - Frankfurt am Main, DE", false},
        {"only /meta says it", no_headers, "Cloudflare - Frankfurt am Main, DE", true},
        {"nobody names the city", without(frankfurt(), "city"), "Cloudflare - FRA, DE", true},
        {"a city of only a dash", with(frankfurt(), "city", "-"), "Cloudflare - FRA, DE", true},
        {"/meta is not JSON", with(without(frankfurt(), "city"), "faults", {{"/meta", "not-json"}}),
         "Cloudflare - FRA, DE", true},
        {"/meta refused", with(without(frankfurt(), "city"), "faults", {{"/meta", "403"}}),
         "Cloudflare - FRA, DE", true},
        {"/meta stalls", with(without(frankfurt(), "city"), "faults", {{"/meta", "stall"}}),
         "Cloudflare - FRA, DE", true},
        {"no metadata at all", with(no_headers, "faults", {{"/meta", "not-json"}}),
         "Cloudflare - Unknown", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpeedtestStandIn standin({{"edge", c.edge}}, *certificates_);
        CloudflareClient client(edge_options(standin));
        const auto start = std::chrono::steady_clock::now();
        client.get_best_server();
        // Matters most for the stalled /meta: an optional answer that never comes must not hold up
        // the choice of the server, nor make it fail.
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing::failure_bound());
        EXPECT_EQ(server_label(client.best_server()), c.label);
        // Exactly one request also where /meta fails, so a fault there is not followed by another
        // try.
        EXPECT_EQ(requests_to(standin, "/meta").size(), c.asks_meta ? 1u : 0u);
    }
}

TEST_F(CloudflareEdgeTest, PingLeavesOutTheEdgesOwnTime) {
    // Large against a round trip on the local machine, so the two outcomes lie far apart: below 30
    // ms when the edge's own time is taken off, 60 ms or more when it is not.
    constexpr int SERVER_DELAY_MS = 60;
    struct Case {
        const char* server_timing;
        bool taken_off;
    };
    // Either metric name must lead to the subtraction. With an empty name the client cannot tell
    // the delay from the network and has to leave it in the ping.
    const Case cases[] = {{"cfRequestDuration", true}, {"cfReqDur", true}, {"", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.server_timing);
        json edge = frankfurt();
        edge["server_delay_ms"] = SERVER_DELAY_MS;
        edge["server_timing"] = c.server_timing;
        SpeedtestStandIn standin({{"edge", edge}}, *certificates_);
        CloudflareClient client(edge_options(standin));
        // Has to come first: idle_latency() throws until the edge has been located.
        client.get_best_server();
        if (c.taken_off) {
            EXPECT_LT(client.idle_latency().median_ms, SERVER_DELAY_MS / 2.0);
        } else {
            EXPECT_GE(client.idle_latency().median_ms, SERVER_DELAY_MS);
        }
    }
}

// The latency probes are downloads of zero bytes from /__down, so a fault on that path already
// ends the run in the latency test. A fault on /__up lets the earlier phases pass and is reported
// by the upload.
TEST_F(CloudflareEdgeTest, EdgeFailuresEndTheRunWithAReason) {
    struct Case {
        const char* path;
        const char* fault;
        std::vector<std::string> parts;
    };
    const Case cases[] = {
        {"/__down", "403", {"Latency test against 127.0.0.1 failed: HTTP status 403"}},
        {"/__down", "429", {"Latency test against 127.0.0.1 failed: HTTP status 429"}},
        {"/__down", "stall", {"Latency test against 127.0.0.1 failed: Operation too slow"}},
        {"/__down",
         "bad-body",
         {"Latency test against 127.0.0.1 failed: the answer to an empty download has a body"}},
        {"/__up", "403", {"Upload from 127.0.0.1 failed: HTTP status 403"}},
        {"/__up", "429", {"Upload from 127.0.0.1 failed: HTTP status 429"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        json edge = frankfurt();
        edge["faults"] = {{c.path, c.fault}};
        SpeedtestStandIn standin({{"edge", edge}}, *certificates_);
        expect_failure([&] { return std::make_unique<CloudflareClient>(edge_options(standin)); },
                       c.parts);
    }
}

TEST_F(CloudflareEdgeTest, AStalledUploadEndsByTheStallTimeOut) {
    json edge = frankfurt();
    edge["faults"] = {{"/__up", "stall"}};
    SpeedtestStandIn standin({{"edge", edge}}, *certificates_);
    CloudflareClientOptions options = edge_options(standin);
    options.timings = timings_for_a_stalled_upload();
    // The options are copied here and not moved, because the next line still reads their timings:
    // client and check must work with the same limits.
    CloudflareClient client(options);
    expect_stalled_upload_to_end_by_the_stall_time_out(client, options.timings, "127.0.0.1");
}

// get_best_server() has to run before any transfer. Until then the record of the server is empty,
// and both calls throw instead of giving a figure of zero.
TEST_F(CloudflareEdgeTest, TransfersBeforeTheEdgeIsLocatedFail) {
    SpeedtestStandIn standin({{"edge", frankfurt()}}, *certificates_);
    CloudflareClient client(edge_options(standin));
    EXPECT_TRUE(client.best_server().empty());
    EXPECT_THROW(client.download(), SpeedtestError);
    EXPECT_THROW(client.idle_latency().median_ms, SpeedtestError);
    // No request at all shows that the errors come from the client's own check and not from the
    // network, and that building a client sends nothing.
    EXPECT_TRUE(standin.requests().empty());
}

}  // namespace
}  // namespace site_assessment
