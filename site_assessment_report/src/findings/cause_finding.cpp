/*
 * Writes the one finding for a cause that spoils the whole run, and the phrases with which other
 * findings point to it. cause_finding picks a builder by cause. The resolver's finding is filed
 * under the DNS test and the other two under the network, and cause_reference relies on that split
 * to send the reader to the right place.
 */
#include "findings/cause_finding.hpp"

#include "findings/login_page_signs.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

// "no address other than loopback and link-local, and no default route"
std::string what_is_missing(const HostNetwork& network) {
    const bool no_address = network.address_families.empty();
    const bool no_route = network.route_families.empty();
    if (no_address && no_route) {
        return "it has no address other than loopback and link-local, and no default route";
    }
    if (no_address) {
        return "it has no address other than loopback and link-local";
    }
    if (no_route) {
        return "it has no default route";
    }
    // Both lists have entries here, so the fault described is a mismatch: the families with an
    // address are not those with a default route.
    return "it has an address only over " + joined(family_names(network.address_families), "and") +
           " and a default route only over " + joined(family_names(network.route_families), "and");
}

// The host network may be absent from the report; a default one then stands in, so that
// what_is_missing has something to read.
Finding offline_finding(const AssessmentReport& report) {
    return {Check::network, Severity::error,
            "This computer is not connected to a network: " +
                what_is_missing(report.host_network.value_or(HostNetwork{})) + ".",
            "Connect it to the site's network (the one the cameras will use) and run the "
            "assessment again."};
}

Finding resolver_finding(const AssessmentReport& report) {
    const std::vector<std::string> servers =
        report.host_network ? report.host_network->dns_servers : std::vector<std::string>{};
    // With no server on record the text falls back to general words, so the sentence still reads
    // whole.
    const std::string server = servers.empty() ? "this computer's DNS server"
                               : servers.size() == 1
                                   ? "the DNS server at " + servers.front()
                                   : "the DNS servers at " + joined(servers, "and");
    const TestResult& dns = report.dns_result;
    // Keeps what follows the first ": ", so "lookup failed: timed out" gives "timed out". A
    // message without that separator is used whole.
    const auto colon = dns.message.find(": ");
    const std::string why =
        colon == std::string::npos ? dns.message : dns.message.substr(colon + 2);
    return {Check::dns_test, Severity::error,
            "No name lookup of this run worked through " + server + " (" + dns.target + ": " + why +
                "), so nothing could be tested by name.",
            "Check this computer's DNS settings, or ask the site's IT whether the DNS server is up "
            "and answers for public names; then run the assessment again."};
}

Finding login_page_finding(const AssessmentReport& report) {
    return {Check::network, Severity::error,
            "This network shows a login page (" +
                login_page_evidence(report, login_page_signs(report)) + ").",
            "Sign in to it, or connect this computer to the network the cameras will use, then run "
            "the assessment again."};
}

}  // namespace

Finding cause_finding(const AssessmentReport& report, NetworkCause cause) {
    switch (cause) {
        case NetworkCause::offline:
            return offline_finding(report);
        case NetworkCause::resolver:
            return resolver_finding(report);
        // Both cases leave the switch for the login page finding, so a caller must rule out none
        // first, as findings() does.
        case NetworkCause::login_page:
        case NetworkCause::none:
            break;
    }
    return login_page_finding(report);
}

std::string cause_reference(NetworkCause cause) {
    return cause == NetworkCause::resolver ? "the DNS finding above" : "the network finding above";
}

std::string pointing_next_step(NetworkCause cause) {
    return "See " + cause_reference(cause) + "; this check needs nothing else until then.";
}

}  // namespace site_assessment
