#include "site_assessment_core/assessment_stopped.hpp"

#include <condition_variable>
#include <mutex>

#include "records/stopping.hpp"

namespace site_assessment {

void throw_if_stopped(const std::stop_token& stop) {
    if (stop.stop_requested()) {
        throw AssessmentStopped();
    }
}

void pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::unique_lock lock(mutex);
    // Nothing else wakes it: only the time or the stop ends the wait.
    wake.wait_for(lock, stop, pause, [] { return false; });
    throw_if_stopped(stop);
}

}  // namespace site_assessment
