#pragma once

#include <string>
#include <string_view>

#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {

// The whole report, its verdicts and the camera estimate as one JSON document
// (report-schema.json describes it). Absent values are null; invalid UTF-8
// from the network is replaced, never fatal. Its "run" object says when the
// run started, how long it took, and which program on which computer ran it.
// With the options, when the context has them, under "options".
std::string report_json(const RunView& view);

// The document of a run that an error ended before it had results: its
// "run_error" says why, in the error's own words.
std::string failed_run_json(const ReportContext& context, double run_seconds,
                            std::string_view error);

}  // namespace site_assessment::report
