/*
 * Rewrites the strings of a finished assessment with inert_text, which puts U+FFFD in place of
 * what with_unsafe_replaced finds unsafe. The make_inert overloads change a string, a test result
 * or the speed results in place, and the exported functions run them on their own by-value copy,
 * so the caller's object keeps its original text. A new text field in one of these records stays
 * untouched until it is added here.
 */
#include "site_assessment_report/inert_text.hpp"

#include "utf8_text.hpp"

namespace site_assessment::report {

namespace {

constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";

void make_inert(std::string& text) { text = inert_text(text); }

void make_inert(TestResult& result) {
    make_inert(result.kind);
    make_inert(result.target);
    make_inert(result.status);
    make_inert(result.message);
    make_inert(result.details);
    for (std::string& address : result.addresses_tried) {
        make_inert(address);
    }
    for (FamilyResult& family : result.families) {
        make_inert(family.address);
        make_inert(family.status);
    }
}

void make_inert(SpeedResults& speed) {
    // The list holds pointers because a list of strings would hold copies, and the changes would
    // be lost with them.
    for (std::string* text :
         {&speed.ping, &speed.download, &speed.upload, &speed.server, &speed.network,
          &speed.download_latency_note, &speed.upload_latency_note, &speed.server_address}) {
        make_inert(*text);
    }
}

}  // namespace

std::string inert_text(std::string_view text) {
    return with_unsafe_replaced(text, REPLACEMENT_CHARACTER);
}

TestResult inert_test_result(TestResult result) {
    make_inert(result);
    return result;
}

SpeedResults inert_speed_results(SpeedResults speed) {
    make_inert(speed);
    return speed;
}

AssessmentReport inert_report(AssessmentReport report) {
    // Taking the addresses lets one loop change both result lists in place.
    for (auto* results : {&report.udp_results, &report.tcp_results}) {
        for (TestResult& result : *results) {
            make_inert(result);
        }
    }
    make_inert(report.dns_result);
    // Speed results and speed error are each tested on their own, so a report with neither, either
    // or both is handled.
    if (report.speed_results) {
        make_inert(*report.speed_results);
    }
    if (report.speed_error) {
        make_inert(*report.speed_error);
    }
    for (SpeedtestNetworkFailure& failure : report.speed_network_failures) {
        make_inert(failure.network);
        make_inert(failure.error);
    }
    // What the network answered the connectivity check, and what the computer's
    // files and environment named.
    if (report.connectivity_check) {
        make_inert(report.connectivity_check->location);
        make_inert(report.connectivity_check->error);
    }
    if (report.host_network) {
        for (std::string& server : report.host_network->dns_servers) {
            make_inert(server);
        }
    }
    if (report.speedtest_proxy) {
        make_inert(report.speedtest_proxy->url);
    }
    return report;
}

}  // namespace site_assessment::report
