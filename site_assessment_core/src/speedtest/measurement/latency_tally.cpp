/*
 * Sorts each finished probe into a warm-up result, a failure or a timed sample. record() judges
 * the reply and passes the outcome to record_outcome(), which updates the counts that
 * can_still_qualify() and finished() read.
 */
#include "speedtest/measurement/latency_tally.hpp"

namespace site_assessment {

LatencyTally::LatencyTally(int timed_probes, int allowed_failures)
    : probes_wanted_(WARM_UP_PROBES + timed_probes), allowed_failures_(allowed_failures) {}

void LatencyTally::record(const HttpsRequest& reply, CURLcode result,
                          const LatencyProbeSpec& spec) {
    std::string failure = probe_failure(reply, result, spec);
    std::optional<double> round_trip;
    if (failure.empty() && !next_is_warm_up()) {
        const ProbeRoundTrip timed = probe_round_trip(reply, spec);
        round_trip = timed.ms;
        failure = timed.problem;
    }
    record_outcome(failure, round_trip);
}

void LatencyTally::record_outcome(const std::string& failure, std::optional<double> round_trip_ms) {
    // Read before the increment, since next_is_warm_up() looks at probes_made_: afterwards the
    // first probe would already pass for a timed one.
    const bool warm_up = next_is_warm_up();
    ++probes_made_;
    if (!failure.empty()) {
        last_failure_ = failure;
        if (warm_up) {
            warm_up_failed_ = true;
        } else {
            ++failures_;
        }
    } else if (round_trip_ms && !warm_up) {
        samples_ms_.push_back(*round_trip_ms);
    }
}

// The target includes the warm-up: after 4 probes, asking for 7 more sets it to 11.
void LatencyTally::want_more(int timed_probes) { probes_wanted_ = probes_made_ + timed_probes; }

bool LatencyTally::can_still_qualify() const {
    return !warm_up_failed_ && failures_ <= allowed_failures_;
}

}  // namespace site_assessment
