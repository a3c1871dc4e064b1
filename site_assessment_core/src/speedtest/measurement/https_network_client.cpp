/*
 * Carries one network's speed test from choice to figures. get_best_server() stores the server;
 * download(), upload() and idle_latency() reach it through chosen(), which throws while there is
 * none. measure() joins the network's own request paths and latency probe to the shared timings
 * and settings, and its results stay here for the measurement getters.
 */
#include "speedtest/measurement/https_network_client.hpp"

#include <utility>

#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

HttpsNetworkClient::HttpsNetworkClient(const NetworkClientOptions& options, std::string not_chosen)
    : options_(options),
      // fails here, at creation, if libcurl cannot start
      requests_multi_(make_multi_handle()),
      probes_under_load_multi_(make_multi_handle()),
      not_chosen_(std::move(not_chosen)) {}

void HttpsNetworkClient::get_best_server() {
    report_progress(options_.progress, SpeedtestRate{SpeedtestPhase::choosing_server, 0.0});
    // Cleared before choosing, so if choose_server() throws, best_server() gives an empty record
    // and a transfer throws instead of running against the previous server.
    chosen_.reset();
    chosen_ = choose_server();
}

const HttpsNetworkClient::ChosenServer& HttpsNetworkClient::chosen() const {
    if (!chosen_) {
        throw SpeedtestError(not_chosen_);
    }
    return *chosen_;
}

ServerRecord HttpsNetworkClient::best_server() const {
    return chosen_ ? chosen_->record : ServerRecord{};
}

HttpsSettings HttpsNetworkClient::https_settings() const {
    HttpsSettings settings = site_assessment::https_settings(
        options_.extra_ca_file, options_.timings, options_.family, options_.stop, options_.tally);
    settings.direct = options_.direct;
    // Both handles stay owned by this client, so the settings must not be used after it is gone.
    settings.multi = requests_multi_.get();
    settings.probe_multi = probes_under_load_multi_.get();
    return settings;
}

double HttpsNetworkClient::download() {
    // Assigned only once measure() has returned: a download that throws leaves an earlier
    // measurement as it was.
    download_ = measure(TransferDirection::download);
    return download_->bits_per_second;
}

double HttpsNetworkClient::upload() {
    upload_ = measure(TransferDirection::upload);
    return upload_->bits_per_second;
}

PhaseMeasurement HttpsNetworkClient::measure(TransferDirection direction) {
    const ChosenServer& server = chosen();
    // The origin is copied into the function but the client is captured by pointer, so the plan
    // must not outlive it.
    const auto request_url = [this, origin = server.origin, direction](const std::string& nocache) {
        return origin + transfer_path(direction, nocache);
    };
    return measure_phase(
        transfer_plan(direction, server.host, options_.timings, request_url, latency_probe(server)),
        https_settings(),
        direction == TransferDirection::download ? SpeedtestPhase::download
                                                 : SpeedtestPhase::upload,
        options_.progress);
}

IdleLatency HttpsNetworkClient::idle_latency() const {
    return summarise_idle_latency(chosen().idle_samples_ms);
}

const PhaseMeasurement& HttpsNetworkClient::download_measurement() const {
    return measured_phase(download_, TransferDirection::download);
}

const PhaseMeasurement& HttpsNetworkClient::upload_measurement() const {
    return measured_phase(upload_, TransferDirection::upload);
}

}  // namespace site_assessment
