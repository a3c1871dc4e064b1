#pragma once

// One measurement on any public network: choice and ping, download, upload,
// then the display texts. Each network's client supplies the figures.

#include <chrono>
#include <functional>
#include <string>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "speedtest/https_request.hpp"
#include "speedtest/speed_results.hpp"
#include "speedtest/transfer.hpp"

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
};

HttpsSettings https_settings(const std::string& extra_ca_file, const SpeedtestTimings& timings);

// Tells progress (may be empty) that the phase starts, then measures it and
// passes the live rate on. Bits per second, as measure_throughput.
double measure_phase(const TransferPlan& plan, const HttpsSettings& settings, SpeedtestPhase phase,
                     const std::function<void(SpeedtestPhase, double mbps)>& progress);

// The client of one public network. Every operation throws SpeedtestError
// with a message a person understands; nothing partial is kept.
class NetworkClient {
  public:
    virtual ~NetworkClient() = default;

    // "speedtest.net" or "Cloudflare", as reports show it.
    virtual std::string network_name() const = 0;
    // Finds the server to measure against and its ping.
    virtual void get_best_server() = 0;
    virtual ServerRecord best_server() const = 0;  // empty before a server was chosen
    virtual double download() = 0;                 // bits per second
    // Bits per second. The body is always streamed from one small buffer; a
    // request to pre-allocate it is not honoured, since it only costs memory.
    virtual double upload(bool pre_allocate) = 0;
    virtual double ping() const = 0;  // milliseconds to the chosen server
};

// Runs the client's operations in order and turns its figures into display texts.
SpeedResults measure_with(NetworkClient& client);

}  // namespace site_assessment
