/*
 * Builds the findings in a fixed order: the run's cause, then UDP, TCP, DNS and speed. The cause
 * is worked out once and handed to each step, so they agree on it. findings_of later picks one
 * check's findings and keeps their order.
 */
#include "site_assessment_report/findings.hpp"

#include <algorithm>
#include <iterator>

#include "findings/cause_finding.hpp"
#include "findings/dns_finding.hpp"
#include "findings/probe_findings.hpp"
#include "findings/speed_findings.hpp"

namespace site_assessment {

std::vector<Finding> findings(const AssessmentReport& report, FrontEnd front_end) {
    const NetworkCause cause = network_cause(report);
    std::vector<Finding> out;
    if (cause != NetworkCause::none) {
        // Has to go in first, because later findings refer to it as the finding "above".
        out.push_back(cause_finding(report, cause));
    }
    add_probe_findings(out, Check::udp_suite, report.udp_results, cause);
    add_probe_findings(out, Check::tcp_suite, report.tcp_results, cause);
    add_dns_finding(out, report, cause);
    add_speed_findings(out, report, cause, front_end);
    return out;
}

std::vector<Finding> findings_of(const std::vector<Finding>& all, Check check) {
    std::vector<Finding> of_check;
    std::copy_if(all.begin(), all.end(), std::back_inserter(of_check),
                 [check](const Finding& finding) { return finding.check == check; });
    return of_check;
}

}  // namespace site_assessment
