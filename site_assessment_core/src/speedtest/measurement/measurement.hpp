#pragma once

// One measurement on any public network: choice and idle latency, download,
// upload, then the display texts. Each network's client supplies the figures;
// what the clients share to get them is here too.

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"
#include "speedtest/measurement/latency_statistics.hpp"
#include "speedtest/measurement/latency_under_load.hpp"
#include "speedtest/measurement/phase_measurement.hpp"
#include "speedtest/measurement/rate_settling.hpp"
#include "speedtest/measurement/speed_results.hpp"
#include "speedtest/measurement/transfer.hpp"

namespace site_assessment {

inline constexpr std::chrono::milliseconds SPEEDTEST_CONNECT_TIMEOUT{5'000};
// A request that moves no byte for this long fails.
inline constexpr std::chrono::milliseconds SPEEDTEST_STALL_TIMEOUT{10'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_DIRECTORY_TIMEOUT{15'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_LATENCY_TIMEOUT{3'000};
// Idle probes start this far apart: one small request at a time per server,
// so the idle link stays idle, and ten samples take a quarter of a second.
inline constexpr std::chrono::milliseconds SPEEDTEST_PROBE_INTERVAL{25};
inline constexpr std::chrono::milliseconds SPEEDTEST_DOWNLOAD_DISCARD{2'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_DOWNLOAD_MEASURE{8'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_UPLOAD_DISCARD{3'000};
inline constexpr std::chrono::milliseconds SPEEDTEST_UPLOAD_MEASURE{8'000};
// Idle latency samples on the chosen server's connection, those of the choice included.
inline constexpr int IDLE_LATENCY_SAMPLES = 10;

// Time-outs and measuring windows, the same on every network; tests shorten them.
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

// The client of one public network. Every operation throws SpeedtestError
// with a message a person understands; nothing partial is kept.
class NetworkClient {
  public:
    virtual ~NetworkClient() = default;

    // "speedtest.net" or "Cloudflare", as reports show it.
    virtual std::string network_name() const = 0;
    // Finds the server to measure against and takes its idle latency.
    virtual void get_best_server() = 0;
    virtual ServerRecord best_server() const = 0;  // empty before a server was chosen
    virtual double download() = 0;                 // bits per second
    // Bits per second; the body is streamed from one small buffer.
    virtual double upload() = 0;
    virtual IdleLatency idle_latency() const = 0;
    // What the last download or upload measured; they throw before it ran.
    virtual const PhaseMeasurement& download_measurement() const = 0;
    virtual const PhaseMeasurement& upload_measurement() const = 0;
};

// Runs the client's operations in order and turns its figures into display texts;
// server_chosen (may be empty) hears the idle figures before the download.
SpeedResults measure_with(NetworkClient& client,
                          const std::function<void(const SpeedResults&)>& server_chosen = {});

HttpsSettings https_settings(const std::string& extra_ca_file, const SpeedtestTimings& timings,
                             AddressFamily family, std::stop_token stop, DataTally* tally);

// One phase against host, with the timings' windows, settle rule and probe
// interval, the network's request URLs and its latency probe.
TransferPlan transfer_plan(TransferDirection direction, const std::string& host,
                           const SpeedtestTimings& timings,
                           std::function<std::string(const std::string& nocache)> request_url,
                           LatencyProbeSpec latency_probe);

// Tells progress (may be empty) that the phase starts, then measures it and
// tells the live rate and each recorded interval.
PhaseMeasurement measure_phase(const TransferPlan& plan, const HttpsSettings& settings,
                               SpeedtestPhase phase, const AssessmentProgress& progress);

// The phase's measurement; throws SpeedtestError when it has not run yet.
const PhaseMeasurement& measured_phase(const std::optional<PhaseMeasurement>& phase,
                                       TransferDirection direction);

}  // namespace site_assessment
