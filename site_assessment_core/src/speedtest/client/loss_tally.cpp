/*
 * Sums counters that each socket reports as running values, by adding only the change since that
 * socket's last reading.
 */
#include "speedtest/client/loss_tally.hpp"

namespace site_assessment {

namespace {

std::uint64_t grown(std::uint64_t earlier, std::uint64_t later) {
    return later > earlier ? later - earlier : 0;
}

}  // namespace

LossCounters counted_between(const LossCounters& earlier, const LossCounters& later) {
    return LossCounters{grown(earlier.counted, later.counted), grown(earlier.lossy, later.lossy)};
}

void LossTally::update(std::uint64_t socket, const LossCounters& now) {
    counted_any_ = true;
    const auto known = last_.try_emplace(socket).first;
    // A new socket starts from a zeroed entry, so its first reading counts in full; so does one
    // whose counted fell: 100, then 30, adds 30.
    const LossCounters before =
        now.counted < known->second.counted ? LossCounters{} : known->second;
    totals_.counted += now.counted - before.counted;
    // Lossy may shrink while counted grows, which lowers the total: with 5 in total, a reading
    // going from 3 to 2 leaves 4.
    totals_.lossy =
        totals_.lossy + now.lossy >= before.lossy ? totals_.lossy + now.lossy - before.lossy : 0;
    known->second = now;
}

void LossTally::forget(std::uint64_t socket) { last_.erase(socket); }

}  // namespace site_assessment
