/*
 * Public entry points of the speed test, which turn the caller's options into client settings and
 * start either a measurement or a listing of servers. The build flag decides whether the client
 * code is compiled in: without it the availability query returns false and the other calls throw
 * SpeedtestError, so callers can ask first.
 */
#include "site_assessment_core/speedtest.hpp"

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
#include "speedtest/network_fallback.hpp"
#endif

namespace site_assessment {

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
namespace {

// A const map has no operator[], and a missing key is no error here: it gives an empty text, so an
// entry is still listed when its record lacks, say, a distance.
std::string field(const ServerRecord& record, const std::string& name) {
    const auto found = record.find(name);
    return found == record.end() ? std::string() : found->second;
}

std::vector<SpeedtestServerEntry> server_entries(const std::vector<ServerRecord>& records) {
    std::vector<SpeedtestServerEntry> entries;
    for (const ServerRecord& record : records) {
        entries.push_back({field(record, "id"), field(record, "sponsor"), field(record, "name"),
                           field(record, "country"), field(record, "distance")});
    }
    return entries;
}

}  // namespace
#endif

bool speedtest_available() {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    return true;
#else
    return false;
#endif
}

SpeedResults run_public_speedtest() {
    return run_public_speedtest(AssessmentProgress{}, AssessmentOptions{});
}

SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  const AssessmentOptions& options) {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    PublicNetworkOptions networks;  // the public networks, the system's CA store, default timings
    networks.client.progress = progress;
    networks.client.family = options.ip;
    networks.client.stop = options.stop;
    networks.client.direct = options.speedtest_route == SpeedtestRoute::direct;
    networks.speedtest_net_server = options.speedtest_server;
    return measure_on_public_networks(options.network, networks);
#else
    (void)progress;  // nothing is sent without a client
    (void)options;
    // The message is copied into a std::string, the type the error is given elsewhere.
    throw SpeedtestError(std::string(SPEEDTEST_NOT_INSTALLED));
#endif
}

std::vector<SpeedtestServerEntry> list_speedtest_net_servers(const AssessmentOptions& options) {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    SpeedtestClientOptions client;  // speedtest.net's directory, the system's CA store
    client.family = options.ip;
    client.stop = options.stop;
    client.direct = options.speedtest_route == SpeedtestRoute::direct;
    // Stops after the directory is read: no latency probe or transfer runs, and
    // options.speedtest_server does not narrow the list.
    return server_entries(SpeedtestClient(client).nearest_servers());
#else
    (void)options;
    throw SpeedtestError(std::string(SPEEDTEST_NOT_INSTALLED));
#endif
}

}  // namespace site_assessment
