#pragma once

#include <chrono>
#include <string>

// Units and sizes that every part of the speed-test client shares.

namespace site_assessment {

inline constexpr double BITS_PER_MEGABIT = 1'000'000.0;

// A query value that no cache between us and the server has seen before:
// milliseconds since the epoch, then a counter of the caller's.
inline std::string cache_busting_stamp(unsigned long long counter) {
    const auto epoch_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return std::to_string(epoch_ms.count()) + "-" + std::to_string(counter);
}

}  // namespace site_assessment
