/*
 * Measures latency, download and upload against one speedtest.net server. get_best_server has to
 * run first: it reads the directory, probes up to five hosts and stores the winner with its idle
 * samples. download and upload build a plan for that host, run it and store the measurement, which
 * the accessors use later. Until a server has been chosen, chosen_host throws, which guards the
 * transfers and the latency figures alike.
 */
#include "speedtest/speedtest_net_client.hpp"

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/https_request.hpp"
#include "speedtest/latency_probe_spec.hpp"
#include "speedtest/latency_probes.hpp"
#include "speedtest/speedtest_net_directory.hpp"
#include "speedtest/transfer.hpp"

namespace site_assessment {

namespace {

constexpr std::size_t LATENCY_CANDIDATES = 5;

HttpsSettings https_settings(const SpeedtestClientOptions& options) {
    // The qualifier is needed, because this helper hides the three-argument function of the same
    // name.
    return site_assessment::https_settings(options.extra_ca_file, options.timings, options.stop);
}

// Keeps the first records we can test against, as many as we probe.
std::vector<ServerRecord> usable(const std::vector<ServerRecord>& servers, bool need_https_flag) {
    std::vector<ServerRecord> kept;
    for (const auto& record : servers) {
        const auto https = record.find("https_functional");
        const bool https_ok = !need_https_flag || (https != record.end() && https->second == "1");
        // Records beyond the fifth usable one are passed over, so the order of the input decides
        // which are probed. The host check here is what lets get_best_server dereference
        // server_host without a test.
        if (https_ok && server_host(record) && kept.size() < LATENCY_CANDIDATES) {
            kept.push_back(record);
        }
    }
    return kept;
}

// Why each document failed, and the first failure in a few words.
struct DirectoryFailures {
    std::string details;
    std::string summary;

    void add(const std::string& detail, const std::string& in_few_words) {
        details += " " + detail + ";";
        // The first non-empty summary wins, while details grows with each failure.
        if (summary.empty()) {
            summary = in_few_words;
        }
    }
};

// Reads one list and keeps its usable records, or says why it could not.
template <typename Read>
std::vector<ServerRecord> try_list(const std::string& what, const std::string& url, Read read,
                                   DirectoryFailures& failures) {
    try {
        auto servers = read();
        // A list that was read but holds nothing usable is recorded like a failed one. An empty
        // return therefore comes with an entry in failures.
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
        failures.add(what + " " + error.what(), error.summary());
    }
    return {};
}

std::vector<ServerRecord> read_directory(const SpeedtestClientOptions& options) {
    const HttpsSettings settings = https_settings(options);
    const auto fetch = [&](const std::string& url) {
        return fetch_document(settings, url, options.timings.directory_timeout);
    };
    const SpeedtestEndpoints& endpoints = options.endpoints;
    DirectoryFailures failures;
    auto servers = try_list(
        "server list", endpoints.servers_json,
        [&] { return usable(parse_server_directory_json(fetch(endpoints.servers_json)), true); }, failures);
    if (!servers.empty()) {
        return servers;
    }

    // Without the config the list keeps the order it came in.
    DirectoryConfig config;
    // If this fails, config keeps its empty defaults and the XML lists are still tried, unsorted
    // and with no ids ignored.
    try {
        config = parse_config_xml(fetch(endpoints.config_xml));
    } catch (const DirectoryFormatError& error) {
        failures.add("config " + endpoints.config_xml + ": " + error.what(),
                     "the config from " + url_host(endpoints.config_xml) + " is unusable (" +
                         error.what() + ")");
    } catch (const SpeedtestError& error) {
        failures.add(std::string("config ") + error.what(), error.summary());
    }
    for (const auto& url : endpoints.servers_xml) {
        // The order of the calls matters: nearest_first has to see the full list before usable
        // cuts it to five.
        servers = try_list(
            "server list", url,
            [&] { return usable(nearest_first(parse_server_directory_xml(fetch(url)), config), false); },
            failures);
        if (!servers.empty()) {
            return servers;
        }
    }
    // Replaces the closing ";" of the last entry. details cannot be empty here, because the JSON
    // list has failed by now and left its entry.
    failures.details.back() = '.';
    throw SpeedtestError("Could not get a list of speed-test servers:" + failures.details,
                         failures.summary);
}

}  // namespace

std::function<std::string(const std::string& nocache)> speedtest_net_transfer_url(
    const std::string& host, TransferDirection direction) {
    if (direction == TransferDirection::download) {
        // host is captured by value, since the function returned may outlive the caller's string.
        return [host](const std::string& nocache) {
            return "https://" + host + "/download?nocache=" + nocache +
                   "&size=" + std::to_string(TRANSFER_REQUEST_BYTES);
        };
    }
    return [host](const std::string& nocache) {
        return "https://" + host + "/upload?nocache=" + nocache;
    };
}

SpeedtestClient::SpeedtestClient(SpeedtestClientOptions options) : options_(std::move(options)) {
    start_https_library();  // fails here, at creation, if it cannot start
}

SpeedtestClient::~SpeedtestClient() = default;

void SpeedtestClient::get_best_server() {
    if (options_.progress) {
        options_.progress(SpeedtestPhase::choosing_server, 0.0);
    }
    const std::vector<ServerRecord> candidates = read_directory(options_);
    std::vector<std::string> hosts;
    for (const auto& record : candidates) {
        // Adds one host per candidate in the same order, so that the index chosen below fits both
        // vectors.
        hosts.push_back(*server_host(record));
    }
    const LatencyChoice choice =
        choose_lowest_latency(hosts, https_settings(options_),
                              LatencyPlan{options_.timings.latency_timeout,
                                          options_.timings.probe_interval, IDLE_LATENCY_SAMPLES});
    // The stored choice is replaced only after the directory and the probes have succeeded; an
    // exception above leaves the former one in place.
    best_ = candidates[choice.index];
    best_host_ = hosts[choice.index];
    idle_samples_ms_ = choice.samples_ms;
}

// Does not check that a server has been chosen, unlike chosen_host.
ServerRecord SpeedtestClient::best_server() const { return best_; }

const std::string& SpeedtestClient::chosen_host() const {
    // An empty host can stand for "none chosen" because server_host refuses an empty name, so a
    // chosen host has text in it.
    if (best_host_.empty()) {
        throw SpeedtestError("No speed-test server has been chosen yet.");
    }
    return best_host_;
}

TransferPlan SpeedtestClient::transfer_plan(TransferDirection direction) const {
    // The namespace is spelled out because the member function hides the free one of the same
    // name. chosen_host throws here before a plan is made if get_best_server has not succeeded.
    return site_assessment::transfer_plan(direction, chosen_host(), options_.timings,
                                          speedtest_net_transfer_url(chosen_host(), direction),
                                          speedtest_net_latency_probe(chosen_host()));
}

double SpeedtestClient::download() {
    // The measurement is stored once the phase has finished, so a phase that throws leaves the
    // earlier one untouched. The full record stays available through download_measurement.
    download_ = measure_phase(transfer_plan(TransferDirection::download), SpeedtestPhase::download);
    return download_->bits_per_second;
}

// The argument has no effect on the transfer.
double SpeedtestClient::upload(bool /*pre_allocate*/) {
    upload_ = measure_phase(transfer_plan(TransferDirection::upload), SpeedtestPhase::upload);
    return upload_->bits_per_second;
}

PhaseMeasurement SpeedtestClient::measure_phase(const TransferPlan& plan, SpeedtestPhase phase) {
    return site_assessment::measure_phase(plan, https_settings(options_), phase, options_.progress,
                                         options_.throughput_sample);
}

double SpeedtestClient::ping() const { return idle_latency().median_ms; }

IdleLatency SpeedtestClient::idle_latency() const {
    // Called for its exception alone, so that no latency is summarised before a server and its
    // samples exist. ping relies on this check too.
    chosen_host();
    return summarise_idle_latency(idle_samples_ms_);
}

const PhaseMeasurement& SpeedtestClient::download_measurement() const {
    return measured_phase(download_, TransferDirection::download);
}

const PhaseMeasurement& SpeedtestClient::upload_measurement() const {
    return measured_phase(upload_, TransferDirection::upload);
}

}  // namespace site_assessment
