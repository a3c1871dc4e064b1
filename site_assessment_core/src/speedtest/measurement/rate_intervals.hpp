#pragma once

#include <chrono>
#include <optional>
#include <vector>

#include "site_assessment_core/records.hpp"
#include "speedtest/measurement/rate_settling.hpp"

namespace site_assessment {

// The running totals that a phase keeps, one at the end of each interval of
// its rate series; the series and the settle rule both read them.
class RateIntervals {
  public:
    explicit RateIntervals(std::chrono::milliseconds nominal);

    // Takes the total at a scheduled count. After a stall the loop catches up
    // with its schedule, and the next count may come a moment after the last:
    // an interval shorter than half the nominal one would read as a spike, so
    // that count is left out and its interval runs on to the next one.
    // The interval that the count ends, when it was kept.
    std::optional<ThroughputSample> add(CountedBytes count);
    // In time order, the first at the start of the phase.
    const std::vector<CountedBytes>& counts() const { return counts_; }
    // Each interval's rate over its real length, in Mbit/s; a total that fell
    // (refused uploads taken off) counts as nothing moved.
    const std::vector<ThroughputSample>& samples() const { return samples_; }

  private:
    double shortest_s_;
    std::vector<CountedBytes> counts_{{0.0, 0}};
    std::vector<ThroughputSample> samples_;
};

}  // namespace site_assessment
