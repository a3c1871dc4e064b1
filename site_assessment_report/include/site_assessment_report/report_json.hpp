#pragma once

#include <string>
#include <string_view>

#include "site_assessment_core/records.hpp"

namespace site_assessment::report {

// The whole report, its verdicts and the camera estimate as one JSON document
// (report-schema.json describes it). Absent values are null; invalid UTF-8
// from the network is replaced, never fatal.
std::string report_json(const AssessmentReport& report, std::string_view region);

}  // namespace site_assessment::report
