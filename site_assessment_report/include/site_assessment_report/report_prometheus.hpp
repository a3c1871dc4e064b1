#pragma once

#include <string>

#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {

// The run's results in the Prometheus text exposition format, as
// node_exporter's textfile collector reads them: gauges prefixed
// "site_assessment_", units in their names, labelled with region and gateway
// (and the measuring network for speed figures), and no sample timestamps.
// site_assessment_run_success is 1, beside the run's timestamp and duration.
std::string report_prometheus(const RunView& view);

// The metrics of a run that an error ended: site_assessment_run_success 0,
// the timestamp and the duration, and no check's figures, which would be stale.
std::string failed_run_prometheus(const ReportContext& context, double run_seconds);

}  // namespace site_assessment::report
