/*
 * Adds at most one finding for a failed DNS test. A known cause is handled first: the resolver's
 * adds nothing here, and another cause gives a short finding that points to it. Without a cause,
 * the finding describes the failure itself and says whether connectivity could still be judged.
 */
#include "findings/dns_finding.hpp"

#include <algorithm>
#include <string>

#include "findings/cause_finding.hpp"
#include "findings/finding_text.hpp"
#include "findings/port_groups.hpp"
#include "site_assessment_core/error_kind.hpp"

namespace site_assessment {

namespace {

bool name_lookups_failed(const AssessmentReport& report) {
    const auto lookup_failed = [](const TestResult& result) {
        const PortCause cause = cause_of(result);
        return cause == PortCause::lookup_failed || cause == PortCause::no_address;
    };
    // all_of holds for an empty list, so a run with only TCP results is judged on those alone, and
    // one with no results at all also counts as failed.
    return std::all_of(report.udp_results.begin(), report.udp_results.end(), lookup_failed) &&
           std::all_of(report.tcp_results.begin(), report.tcp_results.end(), lookup_failed);
}

}  // namespace

void add_dns_finding(std::vector<Finding>& out, const AssessmentReport& report,
                     NetworkCause cause) {
    const TestResult& dns = report.dns_result;
    if (is_dns_pass(dns) || cause == NetworkCause::resolver) {
        return;  // a resolver that failed the run has its finding at the top
    }
    if (cause != NetworkCause::none) {
        out.push_back({Check::dns_test, Severity::error,
                       "Looking up " + dns.target + " failed: see " + cause_reference(cause) + ".",
                       pointing_next_step(cause)});
        return;
    }
    std::string text = "Looking up " + dns.target + " failed (" + failure_description(dns) + ").";
    // This kind of error blames the computer's DNS as a whole; other kinds keep the narrower claim
    // about the one name looked up.
    if (error_kind_of_word(dns.details) == ErrorKind::resolver) {
        text = "The computer's DNS does not work: looking up " + dns.target + " failed (" +
               failure_description(dns) + ").";
    }
    if (name_lookups_failed(report)) {
        text += " Connectivity could not be judged.";
    }
    out.push_back({Check::dns_test, Severity::error, std::move(text),
                   "Check this computer's DNS server settings, and ask the site's IT whether "
                   "their DNS server answers; then run the assessment again."});
}

}  // namespace site_assessment
