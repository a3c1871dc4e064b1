#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace site_assessment {

// A phase may end once the rates of its last SETTLE_INTERVALS intervals each
// lie within SETTLE_BAND of their mean, but not before its minimum length.
inline constexpr int SETTLE_INTERVALS = 3;
inline constexpr double SETTLE_BAND = 0.03;
inline constexpr std::chrono::milliseconds SETTLE_INTERVAL{1'000};
// From 3.5 s the ramp-up no longer reaches into the last three seconds.
inline constexpr std::chrono::milliseconds SETTLE_MIN_PHASE{3'500};

// The bytes a phase had moved in all at one moment, seconds since it began.
struct CountedBytes {
    double seconds;
    std::uint64_t bytes;
};

// counts in time order, the first at the start of the phase. When the rate
// has settled at the last count, the index of the count where the settled
// span begins (its rate is the one to report); otherwise nothing. Each
// interval runs between the counts nearest to its ends, so counts need not
// come at even times; counts sparser than the intervals settle nothing.
std::optional<std::size_t> settled_span_start(const std::vector<CountedBytes>& counts,
                                              std::chrono::milliseconds interval);

}  // namespace site_assessment
