#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "speedtest/cloudflare_metadata.hpp"
#include "speedtest/measurement.hpp"

namespace site_assessment {

struct CloudflareClientOptions {
    // Live progress of a phase, in Mbit/s; may be empty. Called on the calling
    // thread, a few times per second at most.
    std::function<void(SpeedtestPhase, double mbps)> progress;
    // Each interval's rate as the transfer records it; may be empty.
    std::function<void(SpeedtestPhase, const ThroughputSample&)> throughput_sample;
    // Asked to stop, the client throws AssessmentStopped within a second.
    std::stop_token stop;
    // The rest is for tests only: the public speed test never sets it.
    std::string edge = "https://speed.cloudflare.com";  // scheme and authority, no path
    std::string extra_ca_file;                          // trusted besides the system's CA store
    SpeedtestTimings timings;
};

// An empty download from the edge ("https://host[:port]"): a sample when it
// comes back empty, less the edge's own time from its Server-Timing header.
LatencyProbeSpec cloudflare_latency_probe(const std::string& edge);

// Our HTTPS client of Cloudflare's edge speed test. The name reaches a nearby
// edge location, so there is no server to choose: the "best server" is that
// location, and its ping the idle latency.
class CloudflareClient : public NetworkClient {
  public:
    explicit CloudflareClient(CloudflareClientOptions options = {});

    std::string network_name() const override { return CLOUDFLARE_NAME; }
    // Takes the idle latency and learns where the edge stands.
    void get_best_server() override;
    ServerRecord best_server() const override;
    double download() override;
    double upload(bool pre_allocate) override;
    double ping() const override;
    IdleLatency idle_latency() const override;
    const PhaseMeasurement& download_measurement() const override;
    const PhaseMeasurement& upload_measurement() const override;

  private:
    HttpsSettings request_settings() const;
    void require_located() const;
    EdgeLocation probe_idle_latency();
    EdgeLocation fetch_meta() const;
    PhaseMeasurement measure(TransferDirection direction);

    CloudflareClientOptions options_;
    std::string host_;  // the edge's host name, as messages name it
    LatencyProbeSpec probe_;
    ServerRecord best_;
    std::vector<double> idle_samples_ms_;
    std::optional<PhaseMeasurement> download_;
    std::optional<PhaseMeasurement> upload_;
};

}  // namespace site_assessment
