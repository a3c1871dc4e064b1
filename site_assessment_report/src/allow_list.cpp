/*
 * Turns a finished run's report into table rows saying what a site's network must let through: the
 * host, the ports, who needs it, the addresses tried and how it went. allow_list() writes four
 * fixed rows first, for the gateway over UDP and TCP, the DNS server and the API host, then one
 * row per speed test network. The helpers before it reduce raw results to short cell texts, with
 * "--" where there is nothing to show. They only read the report and keep no state between calls.
 */
#include "site_assessment_report/allow_list.hpp"

#include <algorithm>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/presentation.hpp"

namespace site_assessment::report {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text.empty() ? "--" : text;
}

void add_unique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

// The protocol is in the text from the start, so the index, not emptiness, picks the separator:
// "UDP" with 1194 and 1294 gives "UDP 1194, 1294".
template <std::size_t N>
std::string ports_text(std::string_view protocol, const std::array<int, N>& ports) {
    std::string text(protocol);
    for (std::size_t i = 0; i < N; ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(ports[i]);
    }
    return text;
}

// The failure's own words after "... failed: ", or its details.
std::string failure_words(const TestResult& result) {
    const auto colon = result.message.find(": ");
    // Only the first ": " splits, so "lookup failed: server: refused" gives "server: refused".
    return colon == std::string::npos ? result.details : result.message.substr(colon + 2);
}

// The wording is also what suite_answer() compares. Any status not named here counts as a failure
// and carries its details.
std::string port_answer(const TestResult& result) {
    if (result.status == probe_status::REACHABLE) {
        return "answered";
    }
    if (result.status == probe_status::INCONCLUSIVE) {
        return "no answer";
    }
    if (result.status == probe_status::CONNECTED_NO_OPENVPN_RESPONSE) {
        return "connected, no tunnel reply";
    }
    if (result.status == probe_status::UNEXPECTED_RESPONSE) {
        return "answered, not as the gateway";
    }
    return "failed (" + result.details + ")";
}

// Every address the suite tried, with its family where the result says.
std::string suite_addresses(const std::vector<TestResult>& results) {
    std::vector<std::string> addresses;
    for (const TestResult& result : results) {
        for (const FamilyResult& entry : result.families) {
            add_unique(addresses, std::string(family_name(entry.family)) + " " + entry.address);
        }
        // Plain addresses are only a fallback: a result with family entries already names its
        // addresses there.
        if (result.families.empty()) {
            for (const std::string& address : result.addresses_tried) {
                add_unique(addresses, address);
            }
        }
    }
    return joined(addresses);
}

// One word when every port fared alike, else each port's: "1194: answered; 1294: no answer".
std::string suite_answer(const std::vector<TestResult>& results) {
    // Must come before front(), which an empty list does not allow.
    if (results.empty()) {
        return "not tried";
    }
    const std::string first = port_answer(results.front());
    // Texts are compared, not statuses, so two failed ports with different details are listed one
    // by one.
    const bool alike = std::all_of(results.begin(), results.end(), [&first](const TestResult& r) {
        return port_answer(r) == first;
    });
    if (alike) {
        return first;
    }
    std::string text;
    for (const TestResult& result : results) {
        text += (text.empty() ? "" : "; ") +
                (result.port ? std::to_string(*result.port) + ": " : std::string()) +
                port_answer(result);
    }
    return text;
}

std::string dns_answer(const TestResult& dns) {
    return is_dns_pass(dns) ? "answered (" + dns_detail(dns) + ")"
                            : "failed (" + failure_words(dns) + ")";
}

// The order decides: a skipped test hides everything else, and a network that measured reads
// "measured" even if a failure is also recorded for it. Networks match by exact name.
std::string speed_answer(const AssessmentReport& report, const std::string& network) {
    if (report.speed_skipped) {
        return "not tried (speed test skipped)";
    }
    if (report.speed_results && report.speed_results->network == network) {
        return "measured";
    }
    for (const SpeedtestNetworkFailure& failure : report.speed_network_failures) {
        if (failure.network == network) {
            return "failed";
        }
    }
    return "not tried";
}

}  // namespace

std::vector<AllowListRow> allow_list(const AssessmentReport& report, std::string_view gateway) {
    const std::string gateway_host(gateway);
    std::vector<AllowListRow> rows{
        {"Tunnel gateway", gateway_host, ports_text("UDP", UDP_PORTS), "Cameras",
         suite_addresses(report.udp_results), suite_answer(report.udp_results)},
        {"Tunnel gateway", gateway_host, ports_text("TCP", TCP_PORTS), "Cameras",
         suite_addresses(report.tcp_results), suite_answer(report.tcp_results)},
        {"DNS server", "the one this computer and the cameras are given", "UDP and TCP 53",
         "Cameras and this tool", "--", dns_answer(report.dns_result)},
        {"API host", std::string(DNS_NAME), "its name resolves through the DNS server", "Cameras",
         "--", is_dns_pass(report.dns_result) ? "resolved" : "not resolved"},
    };
    for (const SpeedtestNetworkHosts& network : speedtest_network_hosts()) {
        // A copy, since the phrase added below belongs in this row only.
        std::vector<std::string> hosts = network.hosts;
        if (network.picks_test_server) {
            hosts.push_back("the test server it picks");
        }
        // Also guards the dereference of speed_results below; a network that did not measure shows
        // "--" as its address.
        const bool measured =
            report.speed_results && report.speed_results->network == network.network;
        rows.push_back({"Speed test: " + network.network, joined(hosts),
                        network.picks_test_server ? "HTTPS (test servers: the port they list)"
                                                  : "HTTPS (TCP 443)",
                        "This tool only",
                        measured ? speed_server_address_text(*report.speed_results) : "--",
                        speed_answer(report, network.network)});
    }
    return rows;
}

}  // namespace site_assessment::report
