#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "progress_handlers.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/presentation.hpp"
#include "speedtest/measurement/speed_results.hpp"
#include "speedtest/measurement/transfer.hpp"
#include "speedtest/speedtest_net/latency_probes.hpp"
#include "speedtest/speedtest_net/speedtest_net_client.hpp"
#include "speedtest_client_fixture.hpp"
#include "speedtest_standin.hpp"
#include "temporary_directory.hpp"

namespace site_assessment {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;
using testing::server;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;

// The fastest server stands second in the list, with delays of 80, 0 and 40 ms, so neither the
// first nor the last place can explain the choice.
TEST_F(SpeedtestClientTest, ChoosesTheFastestServerAndMeasuresIt) {
    json fast = server("2", "Fastville", 0);
    fast["sponsor"] = "Quick ISP";
    fast["country"] = "Fastland";
    SpeedtestStandIn standin(
        {{"servers", {server("1", "Nearby", 80), fast, server("3", "Middle", 40)}}},
        *certificates_);
    std::vector<std::pair<SpeedtestPhase, double>> progress;
    SpeedtestClientOptions options = options_for(standin);
    // Keeps phase and rate of each progress call in order, for the checks at the end on how the
    // run began, how it finished and how often it reported.
    options.progress =
        observe([&](const SpeedtestRate& rate) { progress.emplace_back(rate.phase, rate.mbps); });
    SpeedtestClient client(std::move(options));

    const SpeedResults results = measure_with(client);

    EXPECT_EQ(client.best_server().at("id"), "2");
    EXPECT_EQ(results.server, "Quick ISP - Fastville, Fastland");
    // The next best server delays its replies by 40 ms, so a median below that can only come from
    // the server chosen.
    EXPECT_LT(client.idle_latency().median_ms, 40.0);
    EXPECT_GT(results.upload_mbps_raw, 0.0);
    EXPECT_NE(results.download, "0.0 Mbps");
    EXPECT_EQ(results.server_address, "127.0.0.1") << "as the HTTPS library connected";

    // A set, because a server may be probed more than once. All three must have been probed, yet
    // transfers may go only to the chosen one.
    std::set<std::string> probed;
    for (const auto& request : standin.requests()) {
        const std::string path = request["path"];
        if (path == "/speedtest/latency.txt") {
            probed.insert(request["server"].get<std::string>());
        } else if (path == "/download" || path == "/upload") {
            EXPECT_EQ(request["server"], "2") << path;
        }
    }
    EXPECT_EQ(probed, (std::set<std::string>{"1", "2", "3"}));

    // front() and back() are undefined on an empty vector, so the test has to stop here if nothing
    // was reported.
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.front().first, SpeedtestPhase::choosing_server);
    EXPECT_EQ(progress.back().first, SpeedtestPhase::upload);
    // A few calls a second at most: one at the start of each phase, then one
    // per progress interval.
    const auto phase =
        testing::quick_timings().download_discard + testing::quick_timings().download_measure;
    // One call for the choice, then for each of two phases one at the start and one per whole
    // interval. Dividing two durations gives a whole number: were the interval 250 ms, a 1,000 ms
    // phase would allow 1 + 2 * (1 + 4) = 11 calls. Doubling works because the quick upload times
    // equal the download times.
    EXPECT_LE(progress.size(), 1u + 2 * (1 + static_cast<std::size_t>(phase / PROGRESS_INTERVAL)));
}

TEST_F(SpeedtestClientTest, RequestsKeepToTheAddressFamilyAskedFor) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    options.family = AddressFamily::ipv6;  // the stand-in listens on 127.0.0.1 only
    SpeedtestClient client(std::move(options));
    EXPECT_THROW(client.get_best_server(), SpeedtestError);
    // The error alone could come from a request that went wrong. An empty log shows that the
    // client did not quietly turn to IPv4.
    EXPECT_TRUE(standin.requests().empty());
}

TEST_F(SpeedtestClientTest, RequestsCarryTheAgreedHeaders) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    SpeedtestClient client(options_for(standin));
    measure_with(client);

    // Shared by downloads and uploads, so a query may not come back in the other direction either.
    // A repeated one could be answered from a cache and measure the wrong thing.
    std::set<std::string> nocache_values;
    int uploads = 0;
    for (const auto& request : standin.requests()) {
        const json& headers = request["headers"];
        // rfind with position 0 matches only at the start, so any version after the slash passes.
        // value() with a default turns an absent header into a failed check instead of an
        // exception.
        EXPECT_EQ(headers.value("user-agent", "").rfind("SiteAssessmentTool/", 0), 0u);
        EXPECT_EQ(headers.value("cache-control", ""), "no-cache");
        if (request["path"] == "/upload") {
            ++uploads;
            // libcurl may announce a large body with "Expect: 100-continue" and hold it back for
            // an answer, which would cost upload time. The length is declared in advance, so
            // chunked encoding is not wanted either.
            EXPECT_FALSE(headers.contains("expect"));
            EXPECT_FALSE(headers.contains("transfer-encoding"));
            EXPECT_EQ(headers.value("content-length", ""), "25000000");
            EXPECT_EQ(headers.value("content-type", ""), "application/octet-stream");
        }
        if (request["path"] == "/upload" || request["path"] == "/download") {
            EXPECT_TRUE(nocache_values.insert(request["query"].get<std::string>()).second)
                << "repeated query " << request["query"];
        }
    }
    // Guards the checks inside the loop, which would pass unnoticed if no upload had been logged.
    EXPECT_GE(uploads, 4);
}

TEST_F(SpeedtestClientTest, RateLimitedServerMeasuresAtItsRate) {
    json limited = server("1", "Slowtown", 0);
    limited["rate_mbps"] = 40;
    SpeedtestStandIn standin({{"servers", {limited}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    options.timings.download_discard = milliseconds(500);
    options.timings.download_measure = milliseconds(1'500);
    SpeedtestClient client(std::move(options));
    client.get_best_server();
    const double mbps = client.download() / 1e6;
    EXPECT_GT(mbps, 40 * 0.7);
    EXPECT_LT(mbps, 40 * 1.1);
}

int latency_probes_seen(const SpeedtestStandIn& standin) {
    int seen = 0;
    for (const auto& request : standin.requests()) {
        seen += request["path"] == "/speedtest/latency.txt" ? 1 : 0;
    }
    return seen;
}

// The 20 ms delay is a floor that loopback cannot go below, so any latency figure under it would
// be a wrong measurement, idle or loaded.
TEST_F(SpeedtestClientTest, IdleSamplesThenLatencyUnderLoadInEachDirection) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 20)}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    // Windows long enough for a few probes even on a busy machine.
    options.timings.download_measure = testing::scaled(1'500);
    options.timings.upload_measure = testing::scaled(1'500);
    SpeedtestClient client(std::move(options));

    client.get_best_server();
    // One warm-up, then every idle sample on the chosen server's connection.
    EXPECT_EQ(latency_probes_seen(standin), 1 + IDLE_LATENCY_SAMPLES);
    const IdleLatency idle = client.idle_latency();
    // No upper limit is set, since a busy machine can stretch a round trip. Beyond the floor only
    // the order of low, median and high is certain.
    EXPECT_GE(idle.low_ms, 20.0);
    EXPECT_LE(idle.low_ms, idle.median_ms);
    EXPECT_LE(idle.median_ms, idle.high_ms);

    for (const bool download : {true, false}) {
        SCOPED_TRACE(download ? "download" : "upload");
        // Taken just before the transfer, as the log still holds the idle probes and, in the
        // second round, those of the download.
        const int before = latency_probes_seen(standin);
        // The returned rate is not used. The call leaves a fuller record in the client, which is
        // read right after it.
        download ? client.download() : client.upload();
        const PhaseMeasurement& phase =
            download ? client.download_measurement() : client.upload_measurement();
        // A probe every LOADED_PROBE_INTERVAL from the start of the phase.
        EXPECT_GE(latency_probes_seen(standin) - before, 2);
        // Has to stop the test if there is no figure, because the next line dereferences it. The
        // reason the client gives for the absence is printed.
        ASSERT_TRUE(phase.loaded_latency.ms.has_value()) << phase.loaded_latency.missing;
        EXPECT_GE(*phase.loaded_latency.ms, 20.0);
        // Per-interval rates from the start, ramp-up included.
        ASSERT_GE(phase.samples.size(), 2u);
        // The first sample closes the first interval, so its time should be about one interval
        // from the start of the phase. If the discarded part were left out of the samples, it
        // would come later.
        EXPECT_NEAR(phase.samples.front().seconds,
                    std::chrono::duration<double>(PROGRESS_INTERVAL).count(), 0.2);
        // Starts at the second sample so that there is one before it to compare with. Times must
        // rise strictly, while a rate of zero is allowed for an interval in which nothing moved.
        for (std::size_t i = 1; i < phase.samples.size(); ++i) {
            EXPECT_GT(phase.samples[i].seconds, phase.samples[i - 1].seconds);
            EXPECT_GE(phase.samples[i].mbps, 0.0);
        }
    }

    // Built from what the client already holds, not from a second run, so the formatted results
    // can be compared exactly with the measurements behind them.
    const SpeedResults results = speed_results(client.idle_latency(), client.download_measurement(),
                                               client.upload_measurement(), client.best_server());
    // Ping is the median as whole milliseconds in text, while the numeric figures keep one
    // decimal: a median of 20.6 reads "21 ms", and a high value of 24.37 is kept as 24.4.
    EXPECT_EQ(results.ping, format_fixed(idle.median_ms, 0) + " ms");
    EXPECT_EQ(results.jitter_ms, round_to_decimals(idle.jitter_ms, 1));
    EXPECT_EQ(results.ping_high_ms, round_to_decimals(idle.high_ms, 1));
    EXPECT_EQ(results.upload_latency_ms,
              round_to_decimals(*client.upload_measurement().loaded_latency.ms, 1));
    EXPECT_EQ(results.download_samples, client.download_measurement().samples);
}

TEST_F(SpeedtestClientTest, PhaseEndsOnceTheRateHasSettled) {
    json limited = server("1", "Steadyville", 0);
    limited["rate_mbps"] = 40;
    SpeedtestStandIn standin({{"servers", {limited}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    options.timings.download_discard = milliseconds(500);
    // Far longer than a steady rate needs. Left to run out, the phase would take 12.5 s at the
    // default scale, so only an early end can meet the 10 s limit checked below.
    options.timings.download_measure = testing::scaled(12'000);
    options.timings.settle_interval = milliseconds(500);
    options.timings.settle_min_phase = milliseconds(1'500);
    SpeedtestClient client(std::move(options));
    client.get_best_server();

    const auto start = std::chrono::steady_clock::now();
    const double mbps = client.download() / 1e6;
    EXPECT_LT(std::chrono::steady_clock::now() - start, testing::scaled(10'000));
    // Stopping early must not cost accuracy: the figure has to lie between 34 and 44, a higher
    // floor than the 28 asked of the rate-limited run above.
    EXPECT_GT(mbps, 40 * 0.85);
    EXPECT_LT(mbps, 40 * 1.1);
}

// Calls measure_throughput directly with a plan of its own, since the probe's address and its
// correction are what the cases change. A broken probe may cost the latency figure but not the
// rate.
TEST_F(SpeedtestClientTest, LoadedProbesThatFailOrOvercorrectNeverSpoilThePhase) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    const std::string host = standin.server_host("1");
    LatencyProbeSpec missing = speedtest_net_latency_probe(host);
    missing.url = [host](unsigned long long n) {
        return "https://" + host + "/no-such-probe?x=" + std::to_string(n);
    };
    LatencyProbeSpec overcorrected = speedtest_net_latency_probe(host);
    // Claims that the server spent a full second on each reply. Taking 1,000 ms from a loopback
    // round trip of a few milliseconds would leave a negative latency, which must not count as a
    // sample.
    overcorrected.server_time_ms = [](const HttpsRequest&) { return 1'000.0; };
    struct Case {
        const char* name;
        LatencyProbeSpec spec;
    };
    // Neither kind of reply is a sample: no figure, and the reason instead.
    const Case cases[] = {
        {"the probe answers 404", missing},
        {"the server's time exceeds the round trip", overcorrected},
    };
    const HttpsSettings settings{certificates_->ca_file(), testing::scaled(2'000),
                                 testing::scaled(1'000)};
    for (const auto& c : cases) {
        TransferPlan plan{TransferDirection::download,
                          host,
                          testing::scaled(300),
                          testing::scaled(700),
                          MAX_DOWNLOAD_CONNECTIONS,
                          speedtest_net_transfer_url(host, TransferDirection::download)};
        plan.latency_probe = c.spec;
        plan.latency_timeout = testing::scaled(2'000);
        std::vector<ThroughputSample> recorded;
        // Each sample is stored as it is reported, to be compared with the list in the finished
        // measurement.
        const PhaseMeasurement measured =
            measure_throughput(plan, settings, {},
                               [&](const ThroughputSample& sample) { recorded.push_back(sample); });
        EXPECT_GT(measured.bits_per_second, 0.0) << c.name;
        EXPECT_EQ(measured.loaded_latency.ms, std::nullopt) << c.name;
        // The text gives the rule as well as the absence: fewer than three usable samples make no
        // figure.
        EXPECT_NE(measured.loaded_latency.missing.find("at least 3 are needed"), std::string::npos)
            << c.name << ": " << measured.loaded_latency.missing;
        // Observers hear each interval as it is recorded, the report's samples exactly.
        EXPECT_EQ(recorded, measured.samples) << c.name;
    }
}

TEST_F(SpeedtestClientTest, UploadProbesBeyondTheTimeOutGiveALowerBoundAndTheWarning) {
    // The server answers latency probes at once when idle, and only after far
    // longer than the probe time-out while an upload fills its queue.
    json queued = server("1", "Bufferbloat", 0);
    // Twenty times the 500 ms time-out set below, so no loaded probe can be answered in time. The
    // idle probes get no delay, and the choice of the server succeeds as usual.
    queued["loaded_latency_delay_ms"] = 10'000;
    SpeedtestStandIn standin({{"servers", {queued}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    options.timings.latency_timeout = testing::scaled(500);
    // Leaves room for enough probes to time out. Even one after another, three of 500 ms take 1.5
    // s of a phase that lasts 2.8 s with its discarded start.
    options.timings.upload_measure = testing::scaled(2'500);
    SpeedtestClient client(std::move(options));
    client.get_best_server();
    client.upload();

    const LatencyFigure& loaded = client.upload_measurement().loaded_latency;
    ASSERT_TRUE(loaded.ms.has_value()) << loaded.missing;
    // A probe that timed out shows only that the reply took longer than the wait, so the figure
    // must be marked as a lower bound.
    EXPECT_TRUE(loaded.at_least);
    // Each probe waited out its time-out, less what a fresh connection's
    // handshakes took before the request went out: far from the server's delay.
    EXPECT_GT(*loaded.ms, LOADED_LATENCY_WARNING_MS);
    EXPECT_LT(*loaded.ms, testing::scaled(500).count() * 2.0);

    // The download is made up and carries no latency, so the warning can rest on the upload alone.
    const SpeedResults results = speed_results(client.idle_latency(), PhaseMeasurement{1e6, {}, {}},
                                               client.upload_measurement(), client.best_server());
    EXPECT_TRUE(results.upload_latency_at_least);
    const std::string figure = "> " + format_fixed(*results.upload_latency_ms, 0) + " ms";
    EXPECT_EQ(
        busy_uplink_warning(results),
        "Live view may lag on this site while the uplink is busy (" + figure + " under load).");
}

// Seven servers as the XML list gives them, not nearest first, seen from
// Paris: the far one and the ignored one would win on latency alone.
json xml_scenario(const json& directory_faults) {
    // Takes the record by value and returns the changed copy. It replaces the position 0, 0 that
    // server() gives every record, without which distances would mean nothing.
    const auto at = [](json record, const char* lat, const char* lon) {
        record["lat"] = lat;
        record["lon"] = lon;
        return record;
    };
    // Each trap server fails a different rule. Tokyo answers at once but is the farthest of all;
    // server 9 is in Paris with a 10 ms delay but is on the ignore list. Among the rest Nantes,
    // number 4, has the shortest delay at 20 ms against 60.
    return {{"directory",
             {{"client", {{"lat", "48.85"}, {"lon", "2.35"}}},
              {"ignoreids", "9"},
              {"faults", directory_faults}}},
            {"servers",
             {at(server("1", "Tokyo", 0), "35.68", "139.69"),
              at(server("9", "Paris", 10), "48.86", "2.34"),
              at(server("2", "Lyon", 60), "45.76", "4.84"),
              at(server("3", "Lille", 60), "50.63", "3.06"),
              at(server("4", "Nantes", 20), "47.22", "-1.55"),
              at(server("5", "Bordeaux", 60), "44.84", "-0.58"),
              at(server("6", "Marseille", 60), "43.30", "5.37")}}};
}

TEST_F(SpeedtestClientTest, FallsBackToTheXmlListsNearestFirst) {
    struct Case {
        json faults;
        const char* chosen;
    };
    // By distance the first five are 3, 4, 2, 5 and 6, with delays of 60, 20, 60, 60 and 60 ms, so
    // 4 wins and Tokyo is not probed. When the config fails too, nothing can be sorted: Tokyo
    // stands first in the list, gets probed and wins with no delay.
    const Case cases[] = {
        {{{"/api/js/servers", "500"}}, "4"},
        {{{"/api/js/servers", "403"}}, "4"},
        {{{"/api/js/servers", "not-json"}}, "4"},
        {{{"/api/js/servers", "empty"}}, "4"},
        {{{"/api/js/servers", "huge"}}, "4"},
        // The first XML host refuses; the second answers.
        {{{"/api/js/servers", "500"}, {"/speedtest-servers-static.php", "429"}}, "4"},
        // Without the config the list order stands: the first five are probed.
        {{{"/api/js/servers", "500"}, {"/speedtest-config.php", "500"}}, "1"},
    };
    for (const auto& c : cases) {
        SpeedtestStandIn standin(xml_scenario(c.faults), *certificates_);
        SpeedtestClient client(options_for(standin));
        client.get_best_server();
        EXPECT_EQ(client.best_server().at("id"), c.chosen) << c.faults;
    }
}

TEST_F(SpeedtestClientTest, NearestServersAreTheUsableOnesAsTheListGivesThem) {
    json no_https = server("7", "Plainville", 0);
    // Marks a server that cannot be tested over HTTPS. It stands between two usable ones and has
    // to vanish without disturbing their order.
    no_https["https_functional"] = 0;
    json lyon = server("2", "Lyon", 0);
    lyon["distance"] = 390;
    SpeedtestStandIn from_json({{"servers", {server("1", "Nearby", 0), no_https, lyon}}},
                               *certificates_);
    std::vector<std::string> listed;
    for (const ServerRecord& record : SpeedtestClient(options_for(from_json)).nearest_servers()) {
        listed.push_back(record.at("id") + " " + record.at("sponsor") + " " + record.at("name") +
                         " " + record.at("country") + " " + record.at("distance"));
    }
    EXPECT_EQ(listed, (std::vector<std::string>{"1 Nearby Net Nearby Testland 0",
                                                "2 Lyon Net Lyon Testland 390"}));
    // Listing is only a question to the directory, so exactly one request may be logged. Probing
    // servers here would add more.
    EXPECT_EQ(from_json.requests().size(), 1U) << "the list only: no server is probed";

    // The XML list has no distances: they come from the config's position.
    SpeedtestStandIn from_xml(xml_scenario({{"/api/js/servers", "500"}}), *certificates_);
    listed.clear();
    for (const ServerRecord& record : SpeedtestClient(options_for(from_xml)).nearest_servers()) {
        listed.push_back(record.at("id") + " " + record.at("distance"));
    }
    // Whole kilometres from the position in the config, in rising order. Server 9 is left out
    // because it is ignored, while Tokyo appears: the limit of five applies to probing, not to
    // this list.
    EXPECT_EQ(listed,
              (std::vector<std::string>{"3 204", "4 342", "2 391", "5 498", "6 659", "1 9714"}));
}

TEST_F(SpeedtestClientTest, OnlyTheServerAskedForIsProbedAndMeasured) {
    SpeedtestStandIn standin(
        {{"servers", {server("1", "Fastville", 0), server("2", "Slowtown", 80)}}}, *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    // The slower server is asked for on purpose. With 80 ms against 0, a choice by latency would
    // take the other one.
    options.server_id = "2";
    SpeedtestClient client(std::move(options));
    const SpeedResults results = measure_with(client);
    EXPECT_EQ(client.best_server().at("id"), "2");
    EXPECT_EQ(results.server, "Slowtown Net - Slowtown, Testland");
    for (const auto& request : standin.requests()) {
        // The request for the list is the one exception, as it goes to the directory. Everything
        // else, probes included, must reach server 2.
        if (request["path"] != "/api/js/servers") {
            EXPECT_EQ(request["server"], "2") << request["path"];
        }
    }
}

TEST_F(SpeedtestClientTest, AServerAskedForFailsWithoutAnotherStandingIn) {
    json no_https = server("7", "Plainville", 0);
    no_https["https_functional"] = 0;
    struct Case {
        const char* id;
        std::vector<std::string> parts;
    };
    // Three ways for a wanted server to fail: it is not in the list, it is listed but not usable
    // over HTTPS, or it is usable but its latency test gets an error. The first two end before any
    // probe, so their messages speak of the list.
    const Case cases[] = {
        {"99",
         {"speedtest.net lists no server 99 that can be tested over HTTPS near this site",
          "--list-servers"}},
        {"7", {"speedtest.net lists no server 7 that can be tested over HTTPS"}},
        {"3", {"latency"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        SpeedtestStandIn standin(
            {{"servers",
              {server("1", "Fastville", 0), no_https,
               server("3", "Broken", 0, {{"/speedtest/latency.txt", "500"}})}}},
            *certificates_);
        SpeedtestClientOptions options = options_for(standin);
        options.server_id = c.id;
        expect_failure(options, c.parts);
        // Server 1 is healthy and answers without delay, so any fallback would show up as a
        // request to it.
        for (const auto& request : standin.requests()) {
            EXPECT_NE(request["server"], "1") << "no other server stands in";
        }
    }
}

TEST_F(SpeedtestClientTest, DirectoryFailuresSayWhatFailed) {
    struct Case {
        const char* json_fault;
        const char* xml_fault;
        std::vector<std::string> parts;
    };
    // Every list fails in each case, and the message must carry the reasons of more than one
    // attempt: "not valid JSON" comes from the first list and "not valid XML" from a later one.
    // The size limit in the "huge" case is 4 * 1024 * 1024 = 4,194,304 bytes.
    const Case cases[] = {
        {"403", "403", {"HTTP status 403", "/api/js/servers", "/speedtest-servers.php"}},
        {"500", "500", {"HTTP status 500", "/speedtest-config.php"}},
        {"empty", "empty", {"no usable server in the list"}},
        {"not-json", "not-xml", {"not valid JSON", "not valid XML"}},
        {"cut", "cut", {"transfer closed"}},
        {"huge", "huge", {"larger than 4194304 bytes"}},
        {"stall", "stall", {"Operation timed out"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json_fault);
        // The server itself is healthy. With one of these paths left working, the client could
        // find it and the run would succeed.
        const json faults = {{"/api/js/servers", c.json_fault},
                             {"/speedtest-config.php", c.xml_fault},
                             {"/speedtest-servers-static.php", c.xml_fault},
                             {"/speedtest-servers.php", c.xml_fault}};
        SpeedtestStandIn standin(
            {{"directory", {{"faults", faults}}}, {"servers", {server("1", "Lyon", 0)}}},
            *certificates_);
        // Copied because the case table is constant. The opening phrase is common to all cases, so
        // it is added here; each part may stand anywhere in the message.
        std::vector<std::string> parts = c.parts;
        parts.insert(parts.begin(), "Could not get a list of speed-test servers:");
        expect_failure(standin, parts);
    }
}

TEST_F(SpeedtestClientTest, ServerFailuresEndTheRunWithAReason) {
    struct Case {
        const char* path;
        const char* fault;
        std::vector<std::string> parts;
        // A download ended by the count of failed requests, which the window
        // must not race: each of these requests brings data before it fails.
        bool until_too_many_fail = false;
    };
    // Faults in the latency test end the run at the choice, so the message counts the servers
    // tried. Faults in a transfer come after it and name the direction and the server.
    const Case cases[] = {
        {"/speedtest/latency.txt",
         "500",
         {"None of the 2 nearest speed-test servers", "HTTP status 500"}},
        {"/speedtest/latency.txt", "bad-body", {"does not begin with \"test=test\""}},
        {"/speedtest/latency.txt", "stall", {"answered the latency test", "Operation timed out"}},
        {"/download", "500", {"Download from 127.0.0.1:", "HTTP status 500"}},
        {"/download", "cut", {"Download from", "failed: transfer closed"}, true},
        {"/download", "stall", {"Download from", "moved no data"}},
        {"/upload",
         "403",
         {"Upload from", "failed: HTTP status 403; the server accepted no upload"}},
        {"/download", "reset", {"Download from 127.0.0.1:", "reset by peer"}, true},
        {"/upload", "reset", {"Upload from 127.0.0.1:", "reset by peer"}},
        // Fewer failures in the window than it takes to give up on a server:
        // the error pages must still not pass for download data.
        {"/download", "slow-500", {"Download from 127.0.0.1:", "HTTP status 500"}},
        // A latency reply is read up to 1 KiB, never further.
        {"/speedtest/latency.txt", "huge", {"answered the latency test", "larger than 1024 bytes"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " " + c.fault);
        const json faults = {{c.path, c.fault}};
        // Both servers get the same fault. If only one had it, the client could choose the other
        // and finish normally.
        SpeedtestStandIn standin(
            {{"servers", {server("1", "Lyon", 0, faults), server("2", "Paris", 0, faults)}}},
            *certificates_);
        SpeedtestClientOptions options = options_for(standin);
        if (c.until_too_many_fail) {
            // Normally the window is 700 ms, in which some data could arrive and the phase end
            // before enough requests have failed. The longer window removes that race, yet the run
            // must still finish within the same bound, so sitting through the whole window would
            // fail the test.
            options.timings.download_measure = testing::failure_bound();
        }
        expect_failure(options, c.parts);
    }
}

TEST_F(SpeedtestClientTest, AStalledUploadEndsByTheStallTimeOut) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0, {{"/upload", "stall"}})}}},
                             *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    options.timings = timings_for_a_stalled_upload();
    // Given a copy of the options, because their timings are needed again for the time limit in
    // the next call.
    SpeedtestClient client(options);
    expect_stalled_upload_to_end_by_the_stall_time_out(client, options.timings, "127.0.0.1:");
}

TEST_F(SpeedtestClientTest, UploadsTheServerRefusesAfterTakingTheBodyDoNotCount) {
    // Unlike a plain refusal, these replies come after the server has read the body, so real bytes
    // have crossed the connection by then. They must be taken out of the count again, and with no
    // accepted upload left the phase has no result.
    for (const char* fault : {"403-after-body", "500-after-body"}) {
        SCOPED_TRACE(fault);
        SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0, {{"/upload", fault}})}}},
                                 *certificates_);
        SpeedtestClientOptions options = options_for(standin);
        // Long enough for whole 25 MB bodies to be taken and answered.
        options.timings.upload_measure = testing::scaled(5'000);
        SpeedtestClient client(std::move(options));
        client.get_best_server();
        try {
            const double bits_per_second = client.upload();
            ADD_FAILURE() << "refused uploads were counted: " << bits_per_second / 1e6 << " Mbit/s";
        } catch (const SpeedtestError& error) {
            // The first three characters of the fault's name are the status, "403" or "500", which
            // the message must repeat.
            const std::string status = std::string(fault).substr(0, 3);
            EXPECT_EQ(std::string(error.what()).rfind("Upload from 127.0.0.1:", 0), 0u)
                << error.what();
            EXPECT_NE(
                std::string(error.what())
                    .find("failed: HTTP status " + status + "; the server accepted no upload"),
                std::string::npos)
                << error.what();
        }
    }
}

// An empty reply costs almost no time, so asking again at once would flood the server. The test
// checks both the number of requests and the time they took.
TEST_F(SpeedtestClientTest, EmptyRepliesAreAskedForAgainAtAGrowingPauseUntilThePhaseGivesUp) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0, {{"/download", "empty"}})}}},
                             *certificates_);
    SpeedtestClientOptions options = options_for(standin);
    // The real phase: without pacing, requests would go out for all of it.
    options.timings.download_discard = SPEEDTEST_DOWNLOAD_DISCARD;
    options.timings.download_measure = SPEEDTEST_DOWNLOAD_MEASURE;
    SpeedtestClient client(std::move(options));
    client.get_best_server();
    const auto start = std::chrono::steady_clock::now();
    try {
        client.download();
        ADD_FAILURE() << "a download of empty replies succeeded";
    } catch (const SpeedtestError& error) {
        EXPECT_NE(std::string(error.what()).find("failed: the reply carried no data"),
                  std::string::npos)
            << error.what();
    }
    const auto took = std::chrono::steady_clock::now() - start;

    int downloads = 0;
    for (const auto& request : standin.requests()) {
        // Adds one for a match and nothing otherwise, as the comparison converts to 1 or 0.
        downloads += request["path"] == "/download";
    }
    std::cout << "empty replies: " << downloads << " download requests, phase ended after "
              << std::chrono::duration_cast<milliseconds>(took).count() << " ms\n";
    // The phase gives up only once the permitted number of failures has been exceeded. Requests
    // already under way on the other connections may still be logged, hence the margin of one set
    // of connections in the next check.
    EXPECT_GT(downloads, MAX_FAILED_REQUESTS);
    EXPECT_LE(downloads, MAX_FAILED_REQUESTS + MIN_TRANSFER_CONNECTIONS);
    // Four connections pausing 0.1, 0.2, 0.4 ... 1 s take about three seconds
    // for seventeen requests; at once they would take milliseconds.
    EXPECT_GE(took, milliseconds(2'000));
    EXPECT_LT(took, testing::scaled(6'000));
}

TEST_F(SpeedtestClientTest, ServerFromAnUnknownCaIsRefused) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *unknown_ca_);
    expect_failure(standin,
                   {"Could not get a list of speed-test servers:", "SSL certificate problem"});
    for (const auto& request : standin.requests()) {
        ADD_FAILURE() << "a request went through: " << request;
    }
}

// The client reads its CA file once: after the file has changed, every
// connection of its download still trusts the CA it read first, while a new
// client reads the file anew and refuses the server.
TEST_F(SpeedtestClientTest, EveryRequestOfAClientTrustsTheCaStoreItReadOnce) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    const testing::TemporaryDirectory directory;
    const std::string ca_file = directory.file("ca.pem");
    // Works on a copy in a temporary directory, because the file is overwritten later and the
    // fixture's own is shared by the other tests.
    std::filesystem::copy_file(certificates_->ca_file(), ca_file);
    SpeedtestClientOptions options = options_for(standin);
    options.extra_ca_file = ca_file;
    SpeedtestClient client(options);
    client.get_best_server();

    // Without overwrite_existing, copy_file reports an error when the target exists. The path
    // stays the same and only the content changes, which is what tells the two clients apart.
    std::filesystem::copy_file(unknown_ca_->ca_file(), ca_file,
                               std::filesystem::copy_options::overwrite_existing);
    EXPECT_GT(client.download(), 0.0);
    // One port stands for one connection. Several of them show that the download did not just go
    // on using a connection from before the change but made new handshakes after it.
    std::set<int> download_connections;
    for (const auto& request : standin.requests()) {
        if (request["path"] == "/download") {
            download_connections.insert(request["client_port"].get<int>());
        }
    }
    EXPECT_GE(download_connections.size(), static_cast<std::size_t>(MIN_TRANSFER_CONNECTIONS));
    expect_failure(options,
                   {"Could not get a list of speed-test servers:", "SSL certificate problem"});
}

// Fixes the order of calls. Before get_best_server the record is simply empty, while asking for a
// transfer or a latency figure is an error and not a result of zero.
TEST_F(SpeedtestClientTest, OperationsBeforeAChoiceFail) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    SpeedtestClient client(options_for(standin));
    EXPECT_TRUE(client.best_server().empty());
    EXPECT_THROW(client.download(), SpeedtestError);
    EXPECT_THROW(client.idle_latency(), SpeedtestError);
}

}  // namespace
}  // namespace site_assessment
