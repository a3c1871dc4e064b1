/*
 * Runs one measurement through any network client in a fixed order, and wraps a single transfer
 * phase so that its live rate reaches the caller labelled with the phase.
 */
#include "speedtest/measurement.hpp"

namespace site_assessment {

HttpsSettings https_settings(const std::string& extra_ca_file, const SpeedtestTimings& timings) {
    return HttpsSettings{extra_ca_file, timings.connect_timeout, timings.stall_timeout};
}

double measure_phase(const TransferPlan& plan, const HttpsSettings& settings, SpeedtestPhase phase,
                     const std::function<void(SpeedtestPhase, double mbps)>& progress) {
    std::function<void(double)> live_rate;
    if (progress) {
        progress(phase, 0.0);
        // Refers to this function's parameters, so the callback must not outlive the call.
        live_rate = [&](double mbps) { progress(phase, mbps); };
    }
    return measure_throughput(plan, settings, live_rate);
}

SpeedResults measure_with(NetworkClient& client) {
    // Must come first: best_server is empty until a server is chosen, and ping refers to that
    // server.
    client.get_best_server();
    const ServerRecord best = client.best_server();
    const double download_bps = client.download();
    const double upload_bps = client.upload(/*pre_allocate=*/false);
    SpeedResults results = speed_results(client.ping(), download_bps, upload_bps, best);
    results.network = client.network_name();
    return results;
}

}  // namespace site_assessment
