#pragma once

#include <cstdint>
#include <map>

namespace site_assessment {

// What one connection has counted of its traffic: units it sent (or
// received), and of those the ones that show a loss (sent again, or arrived
// out of order).
struct LossCounters {
    std::uint64_t counted = 0;
    std::uint64_t lossy = 0;

    friend bool operator==(const LossCounters&, const LossCounters&) = default;
};

// What a phase's connections counted while the counters ran from `earlier`
// to `later`, each part never below nothing.
LossCounters counted_between(const LossCounters& earlier, const LossCounters& later);

// The counts of every connection of a phase, added up as they grow. A
// connection keeps its last reading while it is not read, since it may be
// read again; counters that fell belong to a new connection under the same
// socket, whose counts all came since the last reading.
class LossTally {
  public:
    void update(std::uint64_t socket, const LossCounters& now);
    // The socket closed: its number may come back as another connection.
    void forget(std::uint64_t socket);
    // Over every connection since the tally began.
    const LossCounters& totals() const { return totals_; }
    // Whether any connection was counted at all: where the system tells
    // nothing, there is no figure.
    bool counted_any() const { return counted_any_; }

  private:
    std::map<std::uint64_t, LossCounters> last_;
    LossCounters totals_;
    bool counted_any_ = false;
};

}  // namespace site_assessment
