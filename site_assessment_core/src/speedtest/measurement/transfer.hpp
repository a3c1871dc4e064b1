#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"
#include "speedtest/measurement/latency_under_load.hpp"
#include "speedtest/measurement/phase_measurement.hpp"
#include "speedtest/measurement/rate_settling.hpp"

namespace site_assessment {

inline constexpr int MIN_TRANSFER_CONNECTIONS = 4;
inline constexpr int MAX_DOWNLOAD_CONNECTIONS = 16;
inline constexpr int MAX_UPLOAD_CONNECTIONS = 8;
// One more connection per this much measured throughput.
inline constexpr double MBPS_PER_EXTRA_CONNECTION = 6.0;
inline constexpr std::uint64_t TRANSFER_REQUEST_BYTES = 25'000'000;
inline constexpr std::size_t UPLOAD_SOURCE_BYTES = 64 * 1024;
inline constexpr std::chrono::milliseconds PROGRESS_INTERVAL{250};
// More failed requests than this in one phase end it; fewer are tolerated.
// A request that ends without data (an error status, an empty reply) fails.
inline constexpr int MAX_FAILED_REQUESTS = 16;
// A request that ended without data is re-issued only after a pause, which
// doubles with every such ending in the phase, up to the longest pause: a
// server that answers at once with nothing is not asked again at once.
inline constexpr std::chrono::milliseconds FIRST_RETRY_PAUSE{100};
inline constexpr std::chrono::milliseconds LONGEST_RETRY_PAUSE{1'000};

enum class TransferDirection { download, upload };

struct TransferPlan {
    TransferDirection direction;
    std::string host;                   // "hostname:port", as messages name it
    std::chrono::milliseconds discard;  // ramp-up, not counted, when the rate does not settle
    std::chrono::milliseconds measure;  // the counted window when the rate does not settle
    int max_connections;
    // Each network has its own paths: the URL of one request, given a value
    // that no cache between us and the server has seen.
    std::function<std::string(const std::string& nocache)> request_url;
    // Once the phase has run settle_min_phase, it ends as soon as the rate
    // has settled over intervals of settle_interval and, with a latency
    // probe, the latency under load has settled too; the settled span is the
    // counted window (for the latency, from the start of its settled run when
    // that began earlier). The fixed plan stays the longest a phase may run.
    std::chrono::milliseconds settle_interval = SETTLE_INTERVAL;
    std::chrono::milliseconds settle_min_phase = SETTLE_MIN_PHASE;
    // Latency under load: probed throughout on a connection of its own; not
    // measured without a probe.
    std::optional<LatencyProbeSpec> latency_probe{};
    std::chrono::milliseconds latency_timeout{};
    std::chrono::milliseconds latency_interval = LOADED_PROBE_INTERVAL;
};

// Runs parallel requests until the rate has settled or the window closes,
// then aborts them all. The rate is bits per second counted inside the
// window: bytes of 2xx replies received for a download (and those that have
// reached its sockets but wait to be read), bytes delivered for an upload
// that the server did not refuse. progress (may be empty) gets the
// live rate in Mbit/s every PROGRESS_INTERVAL. Throws SpeedtestError when
// requests keep failing, the server accepted no upload, or nothing moved.
// interval_recorded (may be empty) gets each sample as it is recorded. The
// loss is what the connections counted over the same window, where the
// system counts it.
PhaseMeasurement measure_throughput(
    const TransferPlan& plan, const HttpsSettings& settings,
    const std::function<void(double mbps)>& progress,
    const std::function<void(const ThroughputSample&)>& interval_recorded = {});

}  // namespace site_assessment
