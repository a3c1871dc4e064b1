/*
 * Reduces an assessment report to one run-wide cause, or to none. The offline and resolver
 * verdicts need the tunnel probes, the DNS test, the speed test and the connectivity check to tell
 * the same story, so one contrary result rules a verdict out. The signs of a login page are
 * consulted only after those two. Everything is read from the report, and nothing is kept between
 * calls.
 */
#include "site_assessment_report/network_cause.hpp"

#include <algorithm>

#include "findings/login_page_signs.hpp"
#include "site_assessment_core/error_kind.hpp"
#include "site_assessment_core/host_network.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

namespace {

// Details that name no error kind compare unequal to every kind, so an unrecognised failure
// supports no verdict.
bool failed_by(const TestResult& result, ErrorKind kind) {
    return result.status == probe_status::FAILED && error_kind_of_word(result.details) == kind;
}

bool lookup_failed(const TestResult& result) {
    return failed_by(result, ErrorKind::resolver) || failed_by(result, ErrorKind::noaddress);
}

// Failures an unconnected computer gives: no name server and no route.
bool offline_failure(const TestResult& result) {
    return lookup_failed(result) || failed_by(result, ErrorKind::unreachable);
}

// An empty suite passes, since all_of over nothing is true; the verdict then rests on the other
// conditions.
bool all_tunnel_results(const AssessmentReport& report, bool (*test)(const TestResult&)) {
    return std::all_of(report.udp_results.begin(), report.udp_results.end(), test) &&
           std::all_of(report.tcp_results.begin(), report.tcp_results.end(), test);
}

// The speed test measured nothing, and every network it tried failed for one
// of these causes; a speed test that did not run says nothing either way.
bool speed_failed_only_by(const AssessmentReport& report,
                          std::initializer_list<std::string_view> causes) {
    if (report.speed_results) {
        return false;
    }
    return std::all_of(report.speed_network_failures.begin(), report.speed_network_failures.end(),
                       [causes](const SpeedtestNetworkFailure& failure) {
                           return std::find(causes.begin(), causes.end(), failure.cause) !=
                                  causes.end();
                       });
}

bool connectivity_check_resolved(const AssessmentReport& report) {
    return report.connectivity_check && !report.connectivity_check->addresses.empty();
}

// One TCP probe that timed out is enough to make this false, because a timeout is not among the
// offline failures. A report without host network information is not called offline either.
bool is_offline(const AssessmentReport& report) {
    return report.host_network && !is_connected(*report.host_network) &&
           all_tunnel_results(report, offline_failure) && offline_failure(report.dns_result) &&
           speed_failed_only_by(
               report, {speedtest_failure_cause::LOOKUP, speedtest_failure_cause::ROUTE}) &&
           !connectivity_check_resolved(report);
}

// Cannot hold together with is_offline, as the two ask opposite answers of is_connected. A probe
// that failed as unreachable rules this out, even if the others all failed in lookup.
bool resolver_failed(const AssessmentReport& report) {
    return report.host_network && is_connected(*report.host_network) &&
           all_tunnel_results(report, lookup_failed) && lookup_failed(report.dns_result) &&
           speed_failed_only_by(report, {speedtest_failure_cause::LOOKUP}) &&
           !connectivity_check_resolved(report);
}

}  // namespace

NetworkCause network_cause(const AssessmentReport& report) {
    if (is_offline(report)) {
        return NetworkCause::offline;
    }
    if (resolver_failed(report)) {
        return NetworkCause::resolver;
    }
    if (login_page_signs(report).agree()) {
        return NetworkCause::login_page;
    }
    return NetworkCause::none;
}

std::string_view cause_key(NetworkCause cause) {
    switch (cause) {
        case NetworkCause::offline:
            return "offline";
        case NetworkCause::resolver:
            return "resolver";
        case NetworkCause::login_page:
            return "login-page";
        case NetworkCause::none:
            break;
    }
    return "";
}

}  // namespace site_assessment
