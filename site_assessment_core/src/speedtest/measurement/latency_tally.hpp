#pragma once

#include <curl/curl.h>

#include <optional>
#include <string>
#include <vector>

#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_probe_spec.hpp"

namespace site_assessment {

// Probes made on a fresh connection before any is timed: they pay for the
// handshakes, and a server that fails one is not worth waiting for.
inline constexpr int WARM_UP_PROBES = 1;

// What one server's idle latency probes have shown so far, one probe at a
// time: a warm-up that must succeed, then timed probes, of which at most
// `allowed_failures` may fail before the server is given up.
class LatencyTally {
  public:
    LatencyTally(int timed_probes, int allowed_failures);

    // Takes in a finished probe.
    void record(const HttpsRequest& reply, CURLcode result, const LatencyProbeSpec& spec);
    // The same, from its outcome: why it is no sample, or else its round trip
    // (none for a warm-up).
    void record_outcome(const std::string& failure, std::optional<double> round_trip_ms);
    // Asks for this many more timed probes than have been made.
    void want_more(int timed_probes);

    bool next_is_warm_up() const { return probes_made_ < WARM_UP_PROBES; }
    bool can_still_qualify() const;
    bool finished() const { return !can_still_qualify() || probes_made_ >= probes_wanted_; }
    int probes_made() const { return probes_made_; }
    const std::vector<double>& samples_ms() const { return samples_ms_; }
    // Why the latest failed probe failed; empty when none has.
    const std::string& last_failure() const { return last_failure_; }

  private:
    int probes_wanted_;
    int allowed_failures_;
    int probes_made_ = 0;
    int failures_ = 0;
    bool warm_up_failed_ = false;
    std::vector<double> samples_ms_;
    std::string last_failure_;
};

}  // namespace site_assessment
