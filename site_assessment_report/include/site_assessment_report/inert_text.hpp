#pragma once

#include <string>
#include <string_view>

#include "site_assessment_core/records.hpp"

namespace site_assessment::report {

// Text from outside (a server's name, an edge's headers, an error text) made
// inert for every output: C0 and C1 controls, DEL, the bidirectional marks,
// embeddings, overrides and isolates, and bytes that are not well-formed
// UTF-8 become U+FFFD, so nothing can drive a terminal or show one name as
// another. Letters of every script stay as they are. The result is
// well-formed UTF-8. Escaping for a format (HTML, JSON) stays the renderer's.
std::string inert_text(std::string_view text);

// The report with every text in it made inert: what a renderer or the window
// shows of a run.
AssessmentReport inert_report(AssessmentReport report);

// The same for the parts of a run that the window shows while it goes.
TestResult inert_test_result(TestResult result);
SpeedResults inert_speed_results(SpeedResults speed);

}  // namespace site_assessment::report
