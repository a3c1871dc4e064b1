/*
 * Words one finding for each group of ports: what was seen, what it probably means and what to ask
 * for. A group whose failure the run-wide cause accounts for gets a short finding that points
 * there. Otherwise groups with divided families are worded on their own, and the rest go by cause
 * into blocked, interfered or untested. The wordings draw on the same ProbeWords, built from the
 * group's first result and its merged ports and addresses.
 */
#include "findings/probe_findings.hpp"

#include <string>

#include "findings/cause_finding.hpp"
#include "findings/finding_text.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

// The pieces a probe finding is worded from.
struct ProbeWords {
    std::string protocol;     // "UDP"
    std::string ports_or;     // "UDP 1194 or 1294"
    std::string ports_and;    // "UDP 1194 and 1294"
    std::string these_ports;  // "these ports" or "this port"
    // Set when the group has more than one port; it picks the verbs and pronouns in the texts
    // below.
    bool plural;
    std::string host;         // "tunnel-east.example (192.0.2.7, 2001:db8::7)"
    std::string host_name;    // "tunnel-east.example"
    std::string destination;  // "these addresses", "this address" or the host name
    std::string description;  // the failure's own words
};

ProbeWords probe_words(const FailureGroup& group) {
    // Protocol and target come from the first result for the whole group. The group key tells
    // neither apart, so the results grouped together must share one protocol and one target.
    const TestResult& first = *group.first;
    ProbeWords words;
    words.protocol = first.kind;
    words.ports_or = first.kind + " " + joined(group.ports, "or");
    words.ports_and = first.kind + " " + joined(group.ports, "and");
    words.plural = group.ports.size() > 1;
    words.these_ports = words.plural ? "these ports" : "this port";
    words.host_name = first.target;
    words.host = first.target;
    if (!group.addresses.empty()) {
        words.host += " (" + joined(group.addresses) + ")";
    }
    // The next step can say "these addresses" because host has already listed them in the text;
    // without addresses only the host name is left to use.
    words.destination = group.addresses.empty()       ? first.target
                        : group.addresses.size() == 1 ? "this address"
                                                      : "these addresses";
    words.description = failure_description(first);
    return words;
}

// "IPv6 (2001:db8::7)": the families of the entries, then their addresses.
std::string family_place(const std::vector<const FamilyResult*>& entries,
                         const std::vector<std::string>& addresses) {
    // The addresses may outnumber the entries: they are merged from all ports of the group, while
    // the entries are those of its first result.
    std::vector<std::string> families;
    for (const FamilyResult* entry : entries) {
        add_unique(families, std::string(family_name(entry->family)));
    }
    return joined(families, "and") + " (" + joined(addresses) + ")";
}

// One family answered and another did not: which one cameras can use.
Finding divided_family_finding(Check check, const FailureGroup& group) {
    // Call this only for a divided group: the front() calls below need an entry on both sides, and
    // on an empty vector they are undefined.
    const ProbeWords w = probe_words(group);
    const std::string failed_place =
        family_place(group.split.unanswered, group.unanswered_addresses);
    const std::string failed_family(family_name(group.split.unanswered.front()->family));
    const std::string answered_family(family_name(group.split.answered.front()->family));
    // The group key records each entry's status for a divided group, so this status holds for the
    // group's other ports too and can pick the wording.
    const std::string& status = group.split.unanswered.front()->status;

    std::string text;
    if (status == probe_status::INCONCLUSIVE) {
        text = "No answer on " + w.ports_or + " over " + failed_place;
    } else if (status == probe_status::CONNECTED_NO_OPENVPN_RESPONSE) {
        text = w.ports_and + " over " + failed_place +
               " connected, but no tunnel handshake reply came";
    } else if (status == probe_status::UNEXPECTED_RESPONSE) {
        text =
            w.ports_and + " over " + failed_place + " answered, but not with the tunnel handshake";
    } else {
        text = w.ports_and + " over " + failed_place + " failed";
        // The description belongs to the test as a whole, so it is quoted only when the whole test
        // failed. A test that passed over the other family has no failure to describe.
        if (group.first->status == probe_status::FAILED) {
            text += " (" + w.description + ")";
        }
    }
    text += "; over " + family_place(group.split.answered, group.answered_addresses) +
            " the gateway answered. Cameras that connect over " + answered_family +
            " will reach it.";
    // The cause is passed when the test succeeded despite the family that did not answer, which is
    // worth a warning; with another cause the check itself did not pass, so it is an error.
    const bool check_passed = group.cause == PortCause::passed;
    return Finding{check, check_passed ? Severity::warning : Severity::error, std::move(text),
                   "Ask the site's IT to check their " + failed_family +
                       " firewall rule for outbound " + w.ports_and + " to " +
                       joined(group.unanswered_addresses) + ": over " + answered_family +
                       " the same traffic passes."};
}

// What a finding says and what it asks the installer to do.
struct Wording {
    std::string text;
    std::string next_step;
};

// Nothing came back, or the connection was refused: a firewall holds the traffic.
Wording blocked_wording(PortCause cause, const ProbeWords& w) {
    const std::string allow =
        "Ask the site's IT to allow outbound " + w.ports_and + " to " + w.destination + ".";
    switch (cause) {
        case PortCause::no_reply:
            return {"No answer on " + w.ports_or + " from " + w.host + ". Outbound " + w.protocol +
                        " to " + w.these_ports + " is probably blocked.",
                    allow};
        // A refusal can come from the host itself as well as from a firewall, so the text says
        // "may" where silence and timeouts say "probably".
        case PortCause::refused:
            return {w.ports_and + " to " + w.host + (w.plural ? " were" : " was") +
                        " refused. A firewall may be rejecting outbound " + w.protocol + " to " +
                        w.these_ports + ".",
                    allow};
        // Reached for timed_out, the one remaining cause that single_view_wording sends here.
        // Another cause sent here without its own case would be reported as a timeout.
        default:
            return {w.ports_and + " to " + w.host + " timed out. Outbound " + w.protocol + " to " +
                        w.these_ports + " is probably dropped by a firewall.",
                    allow};
    }
}

// Something answered or cut the connection that is not the gateway.
Wording interfered_wording(PortCause cause, const ProbeWords& w) {
    // The request is for traffic to pass unchanged, not merely to be allowed, since in these cases
    // something did respond.
    const std::string no_proxy = "Ask the site's IT to let " + w.ports_and + " to " +
                                 w.destination + " pass unchanged, without a proxy or inspection.";
    const std::string not_the_gateway = "A device answers on " + w.these_ports +
                                        " but not as the gateway: a proxy or an inspecting "
                                        "firewall may be in the way.";
    switch (cause) {
        case PortCause::connected_silent:
            return {w.ports_and + " to " + w.host +
                        " connected, but no tunnel handshake reply came. " + not_the_gateway,
                    no_proxy};
        case PortCause::closed:
            return {w.ports_and + " to " + w.host +
                        " connected, but the connection was closed at once without a reply. " +
                        not_the_gateway,
                    no_proxy};
        case PortCause::not_the_gateway:
            return {w.ports_and + " at " + w.host +
                        " answered, but not with the tunnel handshake. " + not_the_gateway,
                    no_proxy};
        // Stands for reset. One port reads "The connection on TCP 443 to ... was reset" and ends
        // in "it."; two ports read "Connections on ... were reset" and end in "them."
        default:
            return {std::string(w.plural ? "Connections" : "The connection") + " on " +
                        w.ports_and + " to " + w.host + (w.plural ? " were" : " was") +
                        " reset. A firewall or a proxy may be cutting " +
                        (w.plural ? "them." : "it."),
                    no_proxy};
    }
}

// The test could not reach the gateway at all: no route, no name, or another error.
Wording untested_wording(PortCause cause, const ProbeWords& w) {
    // Shared by the two lookup causes: without an address no port was tried, so advice about a
    // firewall rule would not help.
    const std::string ask_dns =
        "Check this computer's DNS settings, and ask the site's IT "
        "whether their DNS server or filter answers for " +
        w.host_name + ".";
    switch (cause) {
        case PortCause::no_route:
            return {"This computer has no route to " + w.host + " for " + w.ports_and + " (" +
                        w.description + ").",
                    "Check that this computer is connected to the site's network and has a "
                    "default gateway (for IPv6 addresses, that the site routes IPv6), then "
                    "run the assessment again."};
        case PortCause::lookup_failed:
            return {"Looking up " + w.host_name + " failed (" + w.description + "), so " +
                        w.ports_and + " could not be tested.",
                    ask_dns};
        case PortCause::no_address:
            return {w.host_name + " resolved without any address, so " + w.ports_and +
                        " could not be tested.",
                    ask_dns};
        // Takes other, which includes failures of no recognised kind. The description is the main
        // clue left, so it is quoted and passed on to support.
        default:
            return {w.ports_and + " to " + w.host + " could not be tested (" + w.description + ").",
                    "Run the assessment again; if this repeats, pass the error on to the "
                    "service's support."};
    }
}

// Sends each cause to the wording for its kind of explanation. The default takes everything
// unlisted, so a new PortCause needs a case here or it is told as untested.
Wording single_view_wording(PortCause cause, const ProbeWords& w) {
    switch (cause) {
        case PortCause::no_reply:
        case PortCause::refused:
        case PortCause::timed_out:
            return blocked_wording(cause, w);
        case PortCause::connected_silent:
        case PortCause::closed:
        case PortCause::not_the_gateway:
        case PortCause::reset:
            return interfered_wording(cause, w);
        default:
            return untested_wording(cause, w);
    }
}

Finding single_view_finding(Check check, const FailureGroup& group) {
    Wording wording = single_view_wording(group.cause, probe_words(group));
    return Finding{check, Severity::error, std::move(wording.text), std::move(wording.next_step)};
}

Finding probe_finding(Check check, const FailureGroup& group) {
    // Divided groups must branch off first: their cause can be passed, which single_view_wording
    // would word as a test that could not be made.
    if (group.split.divided()) {
        return divided_family_finding(check, group);
    }
    Finding finding = single_view_finding(check, group);
    // With IPv4 and IPv6 both tried in vain, the text gains "The gateway answered over neither
    // IPv4 nor IPv6." A single tried family adds nothing.
    if (group.split.none_answered()) {
        std::vector<std::string> families;
        for (const FamilyResult* entry : group.split.unanswered) {
            add_unique(families, std::string(family_name(entry->family)));
        }
        finding.text += " The gateway answered over neither " + joined(families, "nor") + ".";
    }
    return finding;
}

// Whether the run's cause explains this group's failure.
bool explained_by(NetworkCause cause, const FailureGroup& group) {
    // A test that passed did reach the gateway, so no run-wide cause may replace its warning about
    // the other family. This comes before the switch because login_page accepts whatever gets
    // there.
    if (group.cause == PortCause::passed) {
        return false;
    }
    const bool lookup =
        group.cause == PortCause::lookup_failed || group.cause == PortCause::no_address;
    // A no_route group is explained when the run was offline, but under resolver it keeps its own
    // finding, since a name server that fails does not take a route away. Groups such as refused
    // or timed_out are explained only by login_page.
    switch (cause) {
        case NetworkCause::offline:
            return lookup || group.cause == PortCause::no_route;
        case NetworkCause::resolver:
            return lookup;
        case NetworkCause::login_page:
            return true;
        case NetworkCause::none:
            break;
    }
    return false;
}

Finding pointing_probe_finding(Check check, const FailureGroup& group, NetworkCause cause) {
    const ProbeWords w = probe_words(group);
    const std::string see = "see " + cause_reference(cause) + ".";
    // Behind a login page the probes did give outcomes, though not the gateway's, so the text says
    // "measured"; under the other causes it says that the ports could not be tested.
    std::string text = cause == NetworkCause::login_page
                           ? w.ports_and + " to " + w.host + (w.plural ? " were" : " was") +
                                 " measured through the login page, not against the gateway: " + see
                           : w.ports_and + " could not be tested: " + see;
    return Finding{check, Severity::error, std::move(text), pointing_next_step(cause)};
}

}  // namespace

void add_probe_findings(std::vector<Finding>& out, Check check,
                        const std::vector<TestResult>& results, NetworkCause cause) {
    // The groups point into results, which the caller's reference keeps valid for the whole loop.
    for (const FailureGroup& group : failure_groups(results)) {
        out.push_back(explained_by(cause, group) ? pointing_probe_finding(check, group, cause)
                                                 : probe_finding(check, group));
    }
}

}  // namespace site_assessment
