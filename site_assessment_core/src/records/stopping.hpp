#pragma once

// What every wait of a run does with its stop token: a stop ends the run
// with AssessmentStopped, the pause included.

#include <chrono>
#include <stop_token>

namespace site_assessment {

// Throws AssessmentStopped when a stop was asked for.
void throw_if_stopped(const std::stop_token& stop);

// Sleeps for `pause`; a stop wakes it at once and throws AssessmentStopped.
void pause_unless_stopped(std::chrono::milliseconds pause, const std::stop_token& stop);

}  // namespace site_assessment
