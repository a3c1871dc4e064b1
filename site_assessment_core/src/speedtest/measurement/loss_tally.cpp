/*
 * Turns the running counters of many sockets into one total, by adding what each socket gained
 * since its last update.
 */
#include "speedtest/measurement/loss_tally.hpp"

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
    const LossCounters& before = known->second;
    // A counter that fell means the number now names another connection: 100 then 30 adds 30, not
    // nothing.
    const bool new_connection = now.counted < before.counted || now.lossy < before.lossy;
    const LossCounters since = new_connection ? now : counted_between(before, now);
    totals_.counted += since.counted;
    totals_.lossy += since.lossy;
    known->second = now;
}

// Its past gains stay in the totals.
void LossTally::forget(std::uint64_t socket) { last_.erase(socket); }

}  // namespace site_assessment
