#pragma once

#include <map>
#include <string>

#include "site_assessment_core/records.hpp"
#include "speedtest/measurement/latency_statistics.hpp"
#include "speedtest/measurement/phase_measurement.hpp"

namespace site_assessment {

// A server's directory record ("name", "sponsor", "country", ...).
using ServerRecord = std::map<std::string, std::string>;

// "sponsor - name" trimmed of spaces and hyphens at both ends, then ", country".
std::string server_label(const ServerRecord& best);

// The display texts of one measurement; throughputs in bits per second.
SpeedResults speed_results(double ping_ms, double download_bps, double upload_bps,
                           const ServerRecord& best);

// The same texts, the ping being the idle median, and with the idle spread,
// the latency under load (one decimal) and the per-interval rates.
SpeedResults speed_results(const IdleLatency& idle, const PhaseMeasurement& download,
                           const PhaseMeasurement& upload, const ServerRecord& best);

// What is known before the download: the ping, the idle spread and the server;
// the throughput texts are empty.
SpeedResults idle_results(const IdleLatency& idle, const ServerRecord& best);

}  // namespace site_assessment
