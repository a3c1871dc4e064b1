#include "speedtest/measurement/rate_settling.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace site_assessment {

namespace {

// The count nearest to the moment, the earlier one on a tie. Counts come a
// little after their schedule, so the last one before a boundary would
// often be a whole progress interval early and make the intervals uneven.
std::size_t count_nearest(const std::vector<CountedBytes>& counts, double seconds) {
    const auto after = std::upper_bound(
        counts.begin(), counts.end(), seconds,
        [](double moment, const CountedBytes& count) { return moment < count.seconds; });
    if (after == counts.begin()) {
        return 0;
    }
    const auto before = after - 1;
    const bool later_is_nearer =
        after != counts.end() && after->seconds - seconds < seconds - before->seconds;
    return static_cast<std::size_t>((later_is_nearer ? after : before) - counts.begin());
}

}  // namespace

std::optional<std::size_t> settled_span_start(const std::vector<CountedBytes>& counts,
                                              std::chrono::milliseconds interval) {
    if (counts.empty()) {
        return std::nullopt;
    }
    const double step = std::chrono::duration<double>(interval).count();
    std::array<std::size_t, SETTLE_INTERVALS + 1> ends{};
    ends[SETTLE_INTERVALS] = counts.size() - 1;
    for (int i = SETTLE_INTERVALS - 1; i >= 0; --i) {
        const double moment = counts.back().seconds - step * (SETTLE_INTERVALS - i);
        const std::size_t found = count_nearest(counts, moment);
        if (moment < 0 || found >= ends[static_cast<std::size_t>(i) + 1]) {
            return std::nullopt;
        }
        ends[static_cast<std::size_t>(i)] = found;
    }
    std::array<double, SETTLE_INTERVALS> rates{};
    for (std::size_t i = 0; i < rates.size(); ++i) {
        const CountedBytes& from = counts[ends[i]];
        const CountedBytes& to = counts[ends[i + 1]];
        // The total may fall (refused uploads are taken off): a negative rate never settles.
        rates[i] = (static_cast<double>(to.bytes) - static_cast<double>(from.bytes)) /
                   (to.seconds - from.seconds);
    }
    double mean = 0;
    for (const double rate : rates) {
        mean += rate / SETTLE_INTERVALS;
    }
    const bool settled = mean > 0 && std::all_of(rates.begin(), rates.end(), [&](double rate) {
                             return std::abs(rate - mean) <= SETTLE_BAND * mean;
                         });
    return settled ? std::optional<std::size_t>(ends[0]) : std::nullopt;
}

}  // namespace site_assessment
