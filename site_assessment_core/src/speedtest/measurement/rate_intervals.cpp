/*
 * Turns running byte totals into a rate per interval, each measured from the last total that was
 * kept.
 */
#include "speedtest/measurement/rate_intervals.hpp"

#include "speedtest/client/units.hpp"

namespace site_assessment {

RateIntervals::RateIntervals(std::chrono::milliseconds nominal)
    : shortest_s_(std::chrono::duration<double>(nominal).count() / 2) {}

std::optional<ThroughputSample> RateIntervals::add(CountedBytes count) {
    const CountedBytes& from = counts_.back();
    if (count.seconds - from.seconds < shortest_s_) {
        return std::nullopt;
    }
    const double moved =
        count.bytes > from.bytes ? static_cast<double>(count.bytes - from.bytes) : 0.0;
    // For example, 1,250,000 bytes in 0.5 s are 20,000,000 bits per second before scaling.
    samples_.push_back(ThroughputSample{
        count.seconds, moved * 8 / (count.seconds - from.seconds) / BITS_PER_MEGABIT});
    // Appending may reallocate counts_ and invalidate `from`, so it follows the last use.
    counts_.push_back(count);
    return samples_.back();
}

}  // namespace site_assessment
