#pragma once

#include <string>
#include <string_view>

#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {

// The whole report, its verdicts and the camera estimate as one JSON document
// (report-schema.json describes it). Absent values are null; invalid UTF-8
// from the network is replaced, never fatal. Its "run" object says when the
// run started, how long it took, and which program on which computer ran it.
std::string report_json(const RunView& view);

}  // namespace site_assessment::report
