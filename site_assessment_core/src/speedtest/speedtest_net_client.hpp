#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "speedtest/latency_statistics.hpp"
#include "speedtest/latency_under_load.hpp"
#include "speedtest/phase_measurement.hpp"
#include "speedtest/rate_settling.hpp"
#include "speedtest/speed_results.hpp"

namespace site_assessment {

inline constexpr std::chrono::milliseconds SPEEDTEST_CONNECT_TIMEOUT{5'000};
// A request that moves no byte for this long fails.
inline constexpr std::chrono::milliseconds SPEEDTEST_STALL_TIMEOUT{10'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_DIRECTORY_TIMEOUT{15'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_LATENCY_TIMEOUT{3'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_PROBE_INTERVAL{50};
inline constexpr std::chrono::milliseconds SPEEDTEST_DOWNLOAD_DISCARD{2'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_DOWNLOAD_MEASURE{8'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_UPLOAD_DISCARD{3'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_UPLOAD_MEASURE{8'000};
// Idle latency samples on the chosen server's connection, those of the choice included.
inline constexpr int IDLE_LATENCY_SAMPLES = 10;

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

// Time-outs and measuring windows; tests shorten them.
struct SpeedtestTimings {
    std::chrono::milliseconds connect_timeout = SPEEDTEST_CONNECT_TIMEOUT;
    std::chrono::milliseconds stall_timeout = SPEEDTEST_STALL_TIMEOUT;
    std::chrono::milliseconds directory_timeout = SPEEDTEST_DIRECTORY_TIMEOUT;
    std::chrono::milliseconds latency_timeout = SPEEDTEST_LATENCY_TIMEOUT;
    std::chrono::milliseconds probe_interval = SPEEDTEST_PROBE_INTERVAL;
    std::chrono::milliseconds download_discard = SPEEDTEST_DOWNLOAD_DISCARD;
    std::chrono::milliseconds download_measure = SPEEDTEST_DOWNLOAD_MEASURE;
    std::chrono::milliseconds upload_discard = SPEEDTEST_UPLOAD_DISCARD;
    std::chrono::milliseconds upload_measure = SPEEDTEST_UPLOAD_MEASURE;
    std::chrono::milliseconds settle_interval = SETTLE_INTERVAL;
    std::chrono::milliseconds settle_min_phase = SETTLE_MIN_PHASE;
    std::chrono::milliseconds loaded_probe_interval = LOADED_PROBE_INTERVAL;
};

struct SpeedtestClientOptions {
    // Live progress of a phase, in Mbit/s; may be empty. Called on the calling
    // thread, a few times per second at most.
    std::function<void(SpeedtestPhase, double mbps)> progress;
    // The rest is for tests only: the public speed test never sets it.
    SpeedtestEndpoints endpoints;
    std::string extra_ca_file;  // trusted besides the system's CA store
    SpeedtestTimings timings;
};

struct TransferPlan;
enum class TransferDirection;

// Our HTTPS client of the public speed-test network. Every operation throws
// SpeedtestError with a message a person understands; nothing partial is kept.
class SpeedtestClient {
public:
    explicit SpeedtestClient(SpeedtestClientOptions options = {});
    ~SpeedtestClient();
    SpeedtestClient(const SpeedtestClient&) = delete;
    SpeedtestClient& operator=(const SpeedtestClient&) = delete;

    // Reads the directory and keeps the server with the lowest latency.
    void get_best_server();
    ServerRecord best_server() const;  // empty before a server was chosen
    double download();                 // bits per second
    // Bits per second. The body is always streamed from one small buffer; a
    // request to pre-allocate it is not honoured, since it only costs memory.
    double upload(bool pre_allocate);
    double ping() const;  // milliseconds to the chosen server: the median idle sample
    IdleLatency idle_latency() const;
    // What the last download or upload measured; they throw before it ran.
    const PhaseMeasurement& download_measurement() const;
    const PhaseMeasurement& upload_measurement() const;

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

// Runs the client's operations in order and turns its figures into display texts.
SpeedResults measure_with(SpeedtestClient& client);

}  // namespace site_assessment
