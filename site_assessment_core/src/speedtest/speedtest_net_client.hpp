#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "speedtest/measurement.hpp"
#include "speedtest/speed_results.hpp"

namespace site_assessment {

inline constexpr const char* SPEEDTEST_NET_NAME = "speedtest.net";

// Where the server directory lives. Only tests point these elsewhere.
struct SpeedtestEndpoints {
    std::string servers_json =
        "https://www.speedtest.net/api/js/servers?engine=js&https_functional=true&limit=10";
    std::string config_xml = "https://www.speedtest.net/speedtest-config.php";
    // Tried in order until one answers with a usable list.
    std::vector<std::string> servers_xml = {
        "https://www.speedtest.net/speedtest-servers-static.php",
        "https://c.speedtest.net/speedtest-servers-static.php",
    };
};

struct SpeedtestClientOptions {
    // Live progress of a phase, in Mbit/s; may be empty. Called on the calling
    // thread, a few times per second at most.
    std::function<void(SpeedtestPhase, double mbps)> progress;
    // Each interval's rate as the transfer records it; may be empty.
    std::function<void(SpeedtestPhase, const ThroughputSample&)> throughput_sample;
    // Asked to stop, the client throws AssessmentStopped within a second.
    std::stop_token stop;
    // The rest is for tests only: the public speed test never sets it.
    SpeedtestEndpoints endpoints;
    std::string extra_ca_file;  // trusted besides the system's CA store
    SpeedtestTimings timings;
};

// The transfer requests of a test server ("hostname:port"), one direction.
std::function<std::string(const std::string& nocache)> speedtest_net_transfer_url(
    const std::string& host, TransferDirection direction);

// Our HTTPS client of speedtest.net's network of test servers.
class SpeedtestClient : public NetworkClient {
public:
    explicit SpeedtestClient(SpeedtestClientOptions options = {});
    ~SpeedtestClient() override;
    SpeedtestClient(const SpeedtestClient&) = delete;
    SpeedtestClient& operator=(const SpeedtestClient&) = delete;

    std::string network_name() const override { return SPEEDTEST_NET_NAME; }
    // Reads the directory and keeps the server with the lowest latency.
    void get_best_server() override;
    ServerRecord best_server() const override;
    double download() override;
    double upload(bool pre_allocate) override;
    double ping() const override;
    IdleLatency idle_latency() const override;
    const PhaseMeasurement& download_measurement() const override;
    const PhaseMeasurement& upload_measurement() const override;

  private:
    const std::string& chosen_host() const;
    TransferPlan transfer_plan(TransferDirection direction) const;
    PhaseMeasurement measure_phase(const TransferPlan& plan, SpeedtestPhase phase);

    SpeedtestClientOptions options_;
    ServerRecord best_;
    std::string best_host_;
    std::vector<double> idle_samples_ms_;
    std::optional<PhaseMeasurement> download_;
    std::optional<PhaseMeasurement> upload_;
};

}  // namespace site_assessment
