#pragma once

#include <functional>
#include <string>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

// What the worker calls on the pool thread, with the observer that passes the
// run's progress on to the window. The program runs the engine; tests inject a
// stand-in so that no probe leaves the machine.
using AssessmentRunner = std::function<site_assessment::AssessmentReport(
    const std::string& server_key, const site_assessment::AssessmentProgress& progress)>;

inline site_assessment::AssessmentReport run_engine_assessment(
    const std::string& server_key, const site_assessment::AssessmentProgress& progress) {
    return site_assessment::run_assessment(server_key, progress);
}
