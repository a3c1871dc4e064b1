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
    return HttpsSettings{options.extra_ca_file, options.timings.connect_timeout, options.timings.stall_timeout};
}

// Keeps the first records we can test against, as many as we probe.
std::vector<ServerRecord> usable(const std::vector<ServerRecord>& servers, bool need_https_flag) {
    std::vector<ServerRecord> kept;
    for (const auto& record : servers) {
        const auto https = record.find("https_functional");
        const bool https_ok = !need_https_flag || (https != record.end() && https->second == "1");
        if (https_ok && server_host(record) && kept.size() < LATENCY_CANDIDATES) {
            kept.push_back(record);
        }
    }
    return kept;
}

// Reads one list and keeps its usable records, or says why it could not.
template <typename Read>
std::vector<ServerRecord> try_list(const std::string& what, const std::string& url, Read read,
                                   std::string& failures) {
    try {
        auto servers = read();
        if (servers.empty()) {
            failures += " " + what + " " + url + ": no usable server in the list;";
        }
        return servers;
    } catch (const DirectoryFormatError& error) {
        failures += " " + what + " " + url + ": " + error.what() + ";";
    } catch (const SpeedtestError& error) {
        failures += " " + what + " " + error.what() + ";";
    }
    return {};
}

std::vector<ServerRecord> read_directory(const SpeedtestClientOptions& options) {
    const HttpsSettings settings = https_settings(options);
    const auto fetch = [&](const std::string& url) {
        return fetch_document(settings, url, options.timings.directory_timeout);
    };
    const SpeedtestEndpoints& endpoints = options.endpoints;
    std::string failures;
    auto servers = try_list(
        "server list", endpoints.servers_json,
        [&] { return usable(parse_server_directory_json(fetch(endpoints.servers_json)), true); }, failures);
    if (!servers.empty()) {
        return servers;
    }

    // Without the config the list keeps the order it came in.
    DirectoryConfig config;
    try {
        config = parse_config_xml(fetch(endpoints.config_xml));
    } catch (const DirectoryFormatError& error) {
        failures += " config " + endpoints.config_xml + ": " + error.what() + ";";
    } catch (const SpeedtestError& error) {
        failures += std::string(" config ") + error.what() + ";";
    }
    for (const auto& url : endpoints.servers_xml) {
        servers = try_list(
            "server list", url,
            [&] { return usable(nearest_first(parse_server_directory_xml(fetch(url)), config), false); },
            failures);
        if (!servers.empty()) {
            return servers;
        }
    }
    failures.back() = '.';
    throw SpeedtestError("Could not get a list of speed-test servers:" + failures);
}

}  // namespace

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
        hosts.push_back(*server_host(record));
    }
    const LatencyChoice choice =
        choose_lowest_latency(hosts, https_settings(options_),
                              LatencyPlan{options_.timings.latency_timeout,
                                          options_.timings.probe_interval, IDLE_LATENCY_SAMPLES});
    best_ = candidates[choice.index];
    best_host_ = hosts[choice.index];
    idle_samples_ms_ = choice.samples_ms;
}

ServerRecord SpeedtestClient::best_server() const { return best_; }

const std::string& SpeedtestClient::chosen_host() const {
    if (best_host_.empty()) {
        throw SpeedtestError("No speed-test server has been chosen yet.");
    }
    return best_host_;
}

TransferPlan SpeedtestClient::transfer_plan(TransferDirection direction) const {
    const auto& timings = options_.timings;
    const bool down = direction == TransferDirection::download;
    TransferPlan plan{direction, chosen_host(),
                      down ? timings.download_discard : timings.upload_discard,
                      down ? timings.download_measure : timings.upload_measure,
                      down ? MAX_DOWNLOAD_CONNECTIONS : MAX_UPLOAD_CONNECTIONS};
    plan.settle_interval = timings.settle_interval;
    plan.settle_min_phase = timings.settle_min_phase;
    plan.latency_probe = speedtest_net_latency_probe(chosen_host());
    plan.latency_timeout = timings.latency_timeout;
    plan.latency_interval = timings.loaded_probe_interval;
    return plan;
}

double SpeedtestClient::download() {
    download_ = measure_phase(transfer_plan(TransferDirection::download), SpeedtestPhase::download);
    return download_->bits_per_second;
}

double SpeedtestClient::upload(bool /*pre_allocate*/) {
    upload_ = measure_phase(transfer_plan(TransferDirection::upload), SpeedtestPhase::upload);
    return upload_->bits_per_second;
}

PhaseMeasurement SpeedtestClient::measure_phase(const TransferPlan& plan, SpeedtestPhase phase) {
    std::function<void(double)> progress;
    if (options_.progress) {
        options_.progress(phase, 0.0);
        progress = [&](double mbps) { options_.progress(phase, mbps); };
    }
    return measure_throughput(plan, https_settings(options_), progress);
}

double SpeedtestClient::ping() const { return idle_latency().median_ms; }

IdleLatency SpeedtestClient::idle_latency() const {
    chosen_host();
    return summarise_idle_latency(idle_samples_ms_);
}

const PhaseMeasurement& SpeedtestClient::download_measurement() const {
    if (!download_) {
        throw SpeedtestError("The download has not been measured yet.");
    }
    return *download_;
}

const PhaseMeasurement& SpeedtestClient::upload_measurement() const {
    if (!upload_) {
        throw SpeedtestError("The upload has not been measured yet.");
    }
    return *upload_;
}

SpeedResults measure_with(SpeedtestClient& client) {
    client.get_best_server();
    const ServerRecord best = client.best_server();
    client.download();
    client.upload(/*pre_allocate=*/false);
    return speed_results(client.idle_latency(), client.download_measurement(),
                         client.upload_measurement(), best);
}

}  // namespace site_assessment
