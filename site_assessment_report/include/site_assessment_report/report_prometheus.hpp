#pragma once

#include <string>

#include "site_assessment_core/records.hpp"
#include "site_assessment_report/report_context.hpp"

namespace site_assessment::report {

// The run's results in the Prometheus text exposition format, as
// node_exporter's textfile collector reads them: gauges prefixed
// "site_assessment_", units in their names, labelled with region and gateway
// (and the measuring network for speed figures), and no sample timestamps.
std::string report_prometheus(const AssessmentReport& report, const report::ReportContext& context,
                              double run_seconds);

}  // namespace site_assessment::report
