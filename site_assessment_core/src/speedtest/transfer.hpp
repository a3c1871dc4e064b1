#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

#include "speedtest/https_request.hpp"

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
    std::chrono::milliseconds discard;  // ramp-up, not counted
    std::chrono::milliseconds measure;  // the counted window
    int max_connections;
    // Each network has its own paths: the URL of one request, given a value
    // that no cache between us and the server has seen.
    std::function<std::string(const std::string& nocache)> request_url;
};

// Runs parallel requests until the window closes, then aborts them all.
// Returns bits per second counted inside the window: bytes of 2xx replies
// received for a download, bytes delivered for an upload that the server did
// not refuse. progress (may be empty) gets the live rate in Mbit/s every
// PROGRESS_INTERVAL. Throws SpeedtestError when requests keep failing, the
// server accepted no upload, or nothing moved.
double measure_throughput(const TransferPlan& plan, const HttpsSettings& settings,
                          const std::function<void(double mbps)>& progress);

}  // namespace site_assessment
