/*
 * Holds the steps that network clients share, from settings and transfer plans to the full
 * measurement run. measure_with() drives a client through server choice, download and upload, in
 * that order, because the later figures rest on the earlier calls. The other functions turn the
 * common timings into the settings and plan of a phase, run it with optional progress reports, and
 * guard access to a result that may not exist yet.
 */
#include "speedtest/measurement/measurement.hpp"

#include <utility>

#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

SpeedResults measure_with(NetworkClient& client,
                          const std::function<void(const SpeedResults&)>& server_chosen) {
    client.get_best_server();
    const ServerRecord best = client.best_server();
    // Reported before the download starts, so a listener can show the server and ping while the
    // transfers still run.
    if (server_chosen) {
        SpeedResults so_far = idle_results(client.idle_latency(), best);
        so_far.network = client.network_name();
        server_chosen(so_far);
    }
    // The returned rate is ignored here: the fuller figures are read below through
    // download_measurement() and upload_measurement(), which throw if their phase has not run.
    client.download();
    client.upload();
    SpeedResults results = speed_results(client.idle_latency(), client.download_measurement(),
                                         client.upload_measurement(), best);
    results.network = client.network_name();
    return results;
}

HttpsSettings https_settings(const std::string& extra_ca_file, const SpeedtestTimings& timings,
                             AddressFamily family, std::stop_token stop, DataTally* tally) {
    const long ip_resolve = family == AddressFamily::ipv4   ? CURL_IPRESOLVE_V4
                            : family == AddressFamily::ipv6 ? CURL_IPRESOLVE_V6
                                                            : CURL_IPRESOLVE_WHATEVER;
    return HttpsSettings{extra_ca_file, timings.connect_timeout, timings.stall_timeout,
                         ip_resolve,    std::move(stop),         tally};
}

TransferPlan transfer_plan(TransferDirection direction, const std::string& host,
                           const SpeedtestTimings& timings,
                           std::function<std::string(const std::string& nocache)> request_url,
                           LatencyProbeSpec latency_probe) {
    // The direction picks the windows and the connection limit; by default a download discards 2 s
    // and an upload 3 s, and both then measure for 8 s.
    const bool down = direction == TransferDirection::download;
    TransferPlan plan{direction,
                      host,
                      down ? timings.download_discard : timings.upload_discard,
                      down ? timings.download_measure : timings.upload_measure,
                      down ? MAX_DOWNLOAD_CONNECTIONS : MAX_UPLOAD_CONNECTIONS,
                      std::move(request_url)};
    plan.settle_interval = timings.settle_interval;
    plan.settle_min_phase = timings.settle_min_phase;
    plan.latency_probe = std::move(latency_probe);
    plan.latency_timeout = timings.latency_timeout;
    plan.latency_interval = timings.loaded_probe_interval;
    return plan;
}

PhaseMeasurement measure_phase(const TransferPlan& plan, const HttpsSettings& settings,
                               SpeedtestPhase phase, const AssessmentProgress& progress) {
    // Both callbacks stay empty when there is no progress listener. The lambdas refer to this
    // call's parameters, so they must not be kept after it returns.
    std::function<void(double)> live_rate;
    std::function<void(const ThroughputSample&)> interval_recorded;
    if (progress) {
        progress(SpeedtestRate{phase, 0.0});
        live_rate = [&](double mbps) { progress(SpeedtestRate{phase, mbps}); };
        interval_recorded = [&](const ThroughputSample& sample) {
            progress(ThroughputSampled{phase, sample});
        };
    }
    return measure_throughput(plan, settings, live_rate, interval_recorded);
}

// The result refers into the caller's optional, so it holds only until that optional is reset or
// destroyed.
const PhaseMeasurement& measured_phase(const std::optional<PhaseMeasurement>& phase,
                                       TransferDirection direction) {
    if (!phase) {
        throw SpeedtestError(direction == TransferDirection::download
                                 ? "The download has not been measured yet."
                                 : "The upload has not been measured yet.");
    }
    return *phase;
}

}  // namespace site_assessment
