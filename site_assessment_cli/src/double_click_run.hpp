#pragma once

#include <stop_token>

#include "cli_app.hpp"

namespace site_assessment::cli {

// A run for someone who double-clicked the program: asks for the region, runs
// with live progress, prints the text report, keeps the HTML report in
// Documents\Site Assessment and opens it in the browser, and waits for a key
// before the console window closes, whatever became of the run.
int run_double_click(const AssessmentRunner& runner, std::stop_token stop);

}  // namespace site_assessment::cli
