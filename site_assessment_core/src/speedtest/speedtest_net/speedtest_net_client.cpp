/*
 * Finds a speedtest.net server to measure against and supplies the URLs and latency probe for it.
 * The directory is read from a JSON list first and from XML lists only if that yields nothing; the
 * usable records are then cut to a few candidates, or to the one server asked for, and the latency
 * test picks among them. Failures along the way are collected and thrown only when no list worked.
 * The transfer phases themselves are not run here: this code only tells them which paths to
 * request.
 */
#include "speedtest/speedtest_net/speedtest_net_client.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"
#include "speedtest/measurement/transfer.hpp"
#include "speedtest/speedtest_net/latency_probes.hpp"
#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

namespace site_assessment {

namespace {

constexpr std::size_t LATENCY_CANDIDATES = 5;

// Keeps the records we can test against.
std::vector<ServerRecord> usable(const std::vector<ServerRecord>& servers, bool need_https_flag) {
    // Keeps the order of the list, which later decides who is probed. The flag is demanded of the
    // JSON list only; where it is demanded, a record without it is dropped. Each record kept has a
    // host, and choose_server relies on that when it dereferences server_host.
    std::vector<ServerRecord> kept;
    for (const auto& record : servers) {
        const auto https = record.find("https_functional");
        const bool https_ok = !need_https_flag || (https != record.end() && https->second == "1");
        if (https_ok && server_host(record)) {
            kept.push_back(record);
        }
    }
    return kept;
}

// The server asked for, or the first we probe for the lowest latency.
std::vector<ServerRecord> candidates_of(std::vector<ServerRecord> servers,
                                        const std::optional<std::string>& server_id) {
    if (!server_id) {
        // The minimum lets resize only shrink: 40 records become 5, but 3 stay 3 instead of being
        // padded with empty ones.
        servers.resize(std::min(servers.size(), LATENCY_CANDIDATES));
        return servers;
    }
    // Searches the whole list, not just its first five, so a distant server can be asked for as
    // long as it is listed and usable.
    const auto asked = std::ranges::find_if(servers, [&](const ServerRecord& record) {
        const auto id = record.find("id");
        return id != record.end() && id->second == *server_id;
    });
    if (asked == servers.end()) {
        const std::string summary = "speedtest.net lists no server " + *server_id +
                                    " that can be tested over HTTPS near this site";
        // The first text is the whole message with the hint for the user; the second, without hint
        // or full stop, is the short form that can be joined with other networks' failures.
        throw SpeedtestError(summary + " (--list-servers shows those it lists).", summary);
    }
    // A single candidate still goes through the latency test, which supplies its idle samples and
    // fails if it does not answer.
    return {*asked};
}

// Why each document failed, and the first failure in a few words with its cause.
struct DirectoryFailures {
    std::string details;
    std::string summary;
    std::string cause;

    void add(const std::string& detail, const std::string& in_few_words,
             const std::string& failure_cause = {}) {
        details += " " + detail + ";";
        // Summary and cause are set together, so the cause always belongs to the failure the
        // summary describes. Later failures go into details alone.
        if (summary.empty()) {
            summary = in_few_words;
            cause = failure_cause;
        }
    }
};

// Reads one list and keeps its usable records, or says why it could not.
template <typename Read>
std::vector<ServerRecord> try_list(const std::string& what, const std::string& url, Read read,
                                   DirectoryFailures& failures) {
    // Download and parsing both happen inside read(), so either kind of failure is noted here and
    // turned into an empty list. Empty therefore always means that a failure was added and the
    // caller should try the next source; errors of other types pass through.
    try {
        auto servers = read();
        if (servers.empty()) {
            failures.add(what + " " + url + ": no usable server in the list",
                         "the server list from " + url_host(url) + " names no usable server");
        }
        return servers;
    } catch (const DirectoryFormatError& error) {
        failures.add(
            what + " " + url + ": " + error.what(),
            "the server list from " + url_host(url) + " is unusable (" + error.what() + ")");
    } catch (const SpeedtestError& error) {
        failures.add(what + " " + error.what(), error.summary(), error.cause());
    }
    return {};
}

std::vector<ServerRecord> read_directory(const SpeedtestEndpoints& endpoints,
                                         const HttpsSettings& settings,
                                         std::chrono::milliseconds timeout) {
    const auto fetch = [&](const std::string& url) {
        return fetch_document(settings, url, timeout);
    };
    DirectoryFailures failures;
    // Only this list has to carry the HTTPS flag, and its order is taken as it comes, without the
    // config.
    auto servers = try_list(
        "server list", endpoints.servers_json,
        [&] { return usable(parse_server_directory_json(fetch(endpoints.servers_json)), true); },
        failures);
    if (!servers.empty()) {
        return servers;
    }

    // Without the config the list keeps the order it came in.
    DirectoryConfig config;
    // Fetched only once the JSON list has failed. A failure here is noted but does not end the
    // search, as the XML lists can be used without it.
    try {
        config = parse_config_xml(fetch(endpoints.config_xml));
    } catch (const DirectoryFormatError& error) {
        failures.add("config " + endpoints.config_xml + ": " + error.what(),
                     "the config from " + url_host(endpoints.config_xml) + " is unusable (" +
                         error.what() + ")");
    } catch (const SpeedtestError& error) {
        failures.add(std::string("config ") + error.what(), error.summary(), error.cause());
    }
    for (const auto& url : endpoints.servers_xml) {
        servers = try_list(
            "server list", url,
            [&] {
                // Sorting comes before the cut to five candidates in candidates_of, so with a
                // config the nearest servers are the ones probed.
                return usable(nearest_first(parse_server_directory_xml(fetch(url)), config), false);
            },
            failures);
        if (!servers.empty()) {
            return servers;
        }
    }
    // Never empty at this point: the failed JSON list has already added an entry. The last
    // semicolon becomes the full stop.
    failures.details.back() = '.';
    throw SpeedtestError("Could not get a list of speed-test servers:" + failures.details,
                         failures.summary, failures.cause);
}

std::string origin_of(const std::string& host) { return "https://" + host; }

// The path of a transfer request on a test server.
std::string transfer_path_of(TransferDirection direction, const std::string& nocache) {
    // A download names the size it wants, as in /download?nocache=abc&size=25000000; an upload's
    // path carries no size.
    return direction == TransferDirection::download
               ? "/download?nocache=" + nocache + "&size=" + std::to_string(TRANSFER_REQUEST_BYTES)
               : "/upload?nocache=" + nocache;
}

}  // namespace

std::function<std::string(const std::string& nocache)> speedtest_net_transfer_url(
    const std::string& host, TransferDirection direction) {
    // The origin is captured by value, so the returned function stays valid after the host
    // argument is gone.
    return [origin = origin_of(host), direction](const std::string& nocache) {
        return origin + transfer_path_of(direction, nocache);
    };
}

// The base class is built first and gets the options whole; only afterwards are the endpoints and
// the server id moved out of them.
SpeedtestClient::SpeedtestClient(SpeedtestClientOptions options)
    : HttpsNetworkClient(options, "No speed-test server has been chosen yet."),
      endpoints_(std::move(options.endpoints)),
      server_id_(std::move(options.server_id)) {}

std::vector<ServerRecord> SpeedtestClient::nearest_servers() const {
    // Each call reads the directory afresh; nothing is kept between calls.
    return read_directory(endpoints_, https_settings(), timings().directory_timeout);
}

HttpsNetworkClient::ChosenServer SpeedtestClient::choose_server() {
    const std::vector<ServerRecord> candidates = candidates_of(nearest_servers(), server_id_);
    std::vector<std::string> hosts;
    for (const auto& record : candidates) {
        // One host per candidate in the same order, so the index chosen by the latency test fits
        // both lists.
        hosts.push_back(*server_host(record));
    }
    const LatencyChoice choice = choose_lowest_latency(
        hosts, https_settings(),
        LatencyPlan{timings().latency_timeout, timings().probe_interval, IDLE_LATENCY_SAMPLES});
    const std::string& host = hosts[choice.index];
    return ChosenServer{host, origin_of(host), candidates[choice.index], choice.samples_ms};
}

std::string SpeedtestClient::transfer_path(TransferDirection direction,
                                           const std::string& nocache) const {
    // Shared with speedtest_net_transfer_url, so the client and that free function request the
    // same paths.
    return transfer_path_of(direction, nocache);
}

LatencyProbeSpec SpeedtestClient::latency_probe(const ChosenServer& server) const {
    return speedtest_net_latency_probe(server.host);
}

}  // namespace site_assessment
