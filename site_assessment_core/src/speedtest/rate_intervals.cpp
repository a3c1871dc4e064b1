/*
 * Turns running byte totals into throughput samples: add keeps the totals that lie far enough
 * apart, and samples computes a rate between neighbours.
 */
#include "speedtest/rate_intervals.hpp"

#include "speedtest/units.hpp"

namespace site_assessment {

RateIntervals::RateIntervals(std::chrono::milliseconds nominal)
    : shortest_s_(std::chrono::duration<double>(nominal).count() / 2) {}

bool RateIntervals::add(CountedBytes count) {
    // With a nominal 500 ms the limit is 0.25 s. A refused count loses no bytes, since the next
    // accepted total includes them.
    if (count.seconds - counts_.back().seconds < shortest_s_) {
        return false;
    }
    counts_.push_back(count);
    return true;
}

std::vector<ThroughputSample> RateIntervals::samples() const {
    std::vector<ThroughputSample> samples;
    for (std::size_t i = 1; i < counts_.size(); ++i) {
        const CountedBytes& from = counts_[i - 1];
        const CountedBytes& to = counts_[i];
        // A total below the previous one counts as nothing moved.
        const double moved = to.bytes > from.bytes ? static_cast<double>(to.bytes - from.bytes) : 0.0;
        samples.push_back(
            ThroughputSample{to.seconds, moved * 8 / (to.seconds - from.seconds) / BITS_PER_MEGABIT});
    }
    return samples;
}

}  // namespace site_assessment
