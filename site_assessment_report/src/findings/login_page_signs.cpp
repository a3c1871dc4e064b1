/*
 * Gathers the signs that the network answers with a login page, and words them as evidence.
 * login_page_signs reads the connectivity check, the addresses tried for the tunnel tests and the
 * speed test's failures. login_page_evidence takes those signs with the same report, which
 * supplies details such as the redirect's location.
 */
#include "findings/login_page_signs.hpp"

#include <algorithm>

#include "site_assessment_core/private_address.hpp"
#include "site_assessment_core/records.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

// Lists each address once, in the order first seen over UDP and then TCP, so the evidence does not
// repeat one that several ports tried.
std::vector<std::string> gateway_addresses(const AssessmentReport& report) {
    std::vector<std::string> addresses;
    for (const auto* results : {&report.udp_results, &report.tcp_results}) {
        for (const TestResult& result : *results) {
            for (const std::string& address : result.addresses_tried) {
                if (std::find(addresses.begin(), addresses.end(), address) == addresses.end()) {
                    addresses.push_back(address);
                }
            }
        }
    }
    return addresses;
}

}  // namespace

LoginPageSigns login_page_signs(const AssessmentReport& report) {
    LoginPageSigns signs;
    // Null when the run has no connectivity check; each use below tests it before reading.
    const ConnectivityCheck* check =
        report.connectivity_check ? &*report.connectivity_check : nullptr;
    signs.http_intercepted =
        check != nullptr && (check->outcome == connectivity_outcome::REDIRECTED ||
                             check->outcome == connectivity_outcome::PAGE);
    for (const std::string& address : gateway_addresses(report)) {
        // A portal's DNS often answers different names with its own address, which shows as one
        // address shared by the gateway and the check's host.
        if (check != nullptr && std::find(check->addresses.begin(), check->addresses.end(),
                                          address) != check->addresses.end()) {
            signs.shared_addresses.push_back(address);
        }
        if (is_private_address(address)) {
            signs.private_gateway_addresses.push_back(address);
        }
    }
    const auto& failures = report.speed_network_failures;
    // all_of holds for an empty list, so failures must be present for this sign. A single failure
    // of another cause, or speed results from the run, clears it.
    signs.certificates_fail =
        !report.speed_results && !failures.empty() &&
        std::all_of(failures.begin(), failures.end(), [](const SpeedtestNetworkFailure& failure) {
            return failure.cause == speedtest_failure_cause::CERTIFICATE;
        });
    return signs;
}

std::string login_page_evidence(const AssessmentReport& report, const LoginPageSigns& signs) {
    std::vector<std::string> seen;
    if (signs.http_intercepted && report.connectivity_check) {
        const ConnectivityCheck& check = *report.connectivity_check;
        if (check.outcome == connectivity_outcome::REDIRECTED) {
            seen.push_back(check.location.empty() ? "HTTP was redirected"
                                                  : "HTTP was redirected to " + check.location);
        } else {
            seen.push_back("a plain HTTP request that should get no content got a page (HTTP " +
                           std::to_string(check.http_status.value_or(0)) + ")");
        }
    }
    // The first UDP result's target gives the gateway's name; without UDP results the text uses a
    // general word.
    const std::string gateway =
        report.udp_results.empty() ? std::string("the gateway") : report.udp_results.front().target;
    if (!signs.shared_addresses.empty()) {
        seen.push_back(gateway + " and other names resolve to " +
                       joined(signs.shared_addresses, "and"));
    } else if (!signs.private_gateway_addresses.empty()) {
        seen.push_back(gateway + " resolves to the private address " +
                       joined(signs.private_gateway_addresses, "and"));
    }
    if (signs.certificates_fail) {
        seen.push_back("the speed test's HTTPS met certificates not valid for its names");
    }
    std::string evidence;
    for (const std::string& sign : seen) {
        // The separator goes in only after a first sign, so no signs give an empty text.
        evidence += (evidence.empty() ? "" : "; ") + sign;
    }
    return evidence;
}

}  // namespace site_assessment
