#include "site_assessment_report/findings.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "findings/camera_rounding.hpp"
#include "findings/cause_finding.hpp"
#include "site_assessment_core/error_kind.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_core/status_words.hpp"
#include "site_assessment_report/letter_case.hpp"
#include "site_assessment_report/presentation.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

struct CheckNames {
    Check check;
    std::string_view key;
    std::string_view title;
};

constexpr std::array<CheckNames, 5> CHECK_NAMES{{
    {Check::udp_suite, "udp", "Tunnel UDP"},
    {Check::tcp_suite, "tcp", "Tunnel TCP"},
    {Check::dns_test, "dns", "DNS"},
    {Check::speed_test, "speedtest", "Speedtest"},
    {Check::network, "network", "Network"},
}};

const CheckNames& names_of(Check check) {
    return *std::find_if(CHECK_NAMES.begin(), CHECK_NAMES.end(),
                         [check](const CheckNames& names) { return names.check == check; });
}

// The text ends with a full stop unless it ends a sentence already.
std::string sentence(std::string text) {
    if (text.empty() || std::string_view(".!?").find(text.back()) == std::string_view::npos) {
        text += '.';
    }
    return text;
}

// What ended a failed test, in the system's words: its message after "... failed: ".
std::string failure_description(const TestResult& result) {
    const auto colon = result.message.find(": ");
    return colon == std::string::npos ? result.message : result.message.substr(colon + 2);
}

// A port's families as its result lists them: those over which the gateway
// answered, and the others.
struct FamilySplit {
    std::vector<const FamilyResult*> answered;
    std::vector<const FamilyResult*> unanswered;

    // Some family answered and some did not.
    bool divided() const { return !answered.empty() && !unanswered.empty(); }
    // Two families or more were tried and none answered.
    bool none_answered() const { return answered.empty() && unanswered.size() > 1; }
};

FamilySplit family_split(const TestResult& result) {
    FamilySplit split;
    for (const FamilyResult& entry : result.families) {
        (entry.status == probe_status::REACHABLE ? split.answered : split.unanswered)
            .push_back(&entry);
    }
    return split;
}

// Why a port did not pass, as its finding words it: passed (a family did not
// answer), no reply, connected without a reply, closed at once, answered not
// as the gateway, or the kind of error that failed it.
enum class PortCause {
    passed,
    no_reply,
    connected_silent,
    closed,
    not_the_gateway,
    refused,
    timed_out,
    reset,
    no_route,
    lookup_failed,
    no_address,
    other,
};

// Results of one suite that did not pass for the same reason, or that passed
// while a family did not answer, and how their families fared alike.
struct FailureGroup {
    std::string key;
    PortCause cause;
    const TestResult* first;
    std::vector<std::string> ports;
    std::vector<std::string> addresses;
    FamilySplit split;
    std::vector<std::string> answered_addresses;
    std::vector<std::string> unanswered_addresses;
};

// The kind of error that failed a test, as the cause of its port.
PortCause failure_cause(const TestResult& result) {
    switch (error_kind_of_word(result.details).value_or(ErrorKind::system)) {
        case ErrorKind::refused:
            return PortCause::refused;
        case ErrorKind::timeout:
            return PortCause::timed_out;
        case ErrorKind::reset:
            return PortCause::reset;
        case ErrorKind::unreachable:
            return PortCause::no_route;
        case ErrorKind::resolver:
            return PortCause::lookup_failed;
        case ErrorKind::noaddress:
            return PortCause::no_address;
        case ErrorKind::system:
            break;
    }
    return PortCause::other;
}

PortCause cause_of(const TestResult& result) {
    if (result.status == probe_status::REACHABLE) {
        return PortCause::passed;
    }
    if (result.status == probe_status::INCONCLUSIVE) {
        return PortCause::no_reply;
    }
    if (result.status == probe_status::CONNECTED_NO_OPENVPN_RESPONSE) {
        return PortCause::connected_silent;
    }
    if (result.status == probe_status::UNEXPECTED_RESPONSE) {
        return result.details == "bytes=0" ? PortCause::closed : PortCause::not_the_gateway;
    }
    if (result.status == probe_status::FAILED) {
        return failure_cause(result);
    }
    return PortCause::other;
}

// Ports share a finding when their causes and their families' outcomes match;
// of causes this file does not word, the status and details tell apart.
std::string group_key(const TestResult& result, PortCause cause, const FamilySplit& split) {
    std::string key = std::to_string(static_cast<int>(cause));
    if (cause == PortCause::other) {
        key += ':' + result.status + ':' + result.details;
    }
    if (split.divided() || split.none_answered()) {
        for (const auto* entries : {&split.answered, &split.unanswered}) {
            key += '|';
            for (const FamilyResult* entry : *entries) {
                key += std::string(family_name(entry->family)) + ":" + entry->status + ",";
            }
        }
    }
    return key;
}

void add_unique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

std::vector<FailureGroup> failure_groups(const std::vector<TestResult>& results) {
    std::vector<FailureGroup> groups;
    for (const TestResult& result : results) {
        const FamilySplit split = family_split(result);
        const PortCause cause = cause_of(result);
        if (cause == PortCause::passed && !split.divided()) {
            continue;
        }
        const std::string key = group_key(result, cause, split);
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&key](const FailureGroup& g) { return g.key == key; });
        if (group == groups.end()) {
            group = groups.insert(groups.end(),
                                  FailureGroup{key, cause, &result, {}, {}, split, {}, {}});
        }
        if (result.port) {
            group->ports.push_back(std::to_string(*result.port));
        }
        for (const std::string& address : result.addresses_tried) {
            add_unique(group->addresses, address);
        }
        for (const FamilyResult* entry : split.answered) {
            add_unique(group->answered_addresses, entry->address);
        }
        for (const FamilyResult* entry : split.unanswered) {
            add_unique(group->unanswered_addresses, entry->address);
            if (split.none_answered()) {
                add_unique(group->addresses, entry->address);
            }
        }
    }
    return groups;
}

// The pieces a probe finding is worded from.
struct ProbeWords {
    std::string protocol;     // "UDP"
    std::string ports_or;     // "UDP 1194 or 1294"
    std::string ports_and;    // "UDP 1194 and 1294"
    std::string these_ports;  // "these ports" or "this port"
    bool plural;
    std::string host;         // "tunnel-east.example (192.0.2.7, 2001:db8::7)"
    std::string host_name;    // "tunnel-east.example"
    std::string destination;  // "these addresses", "this address" or the host name
    std::string description;  // the failure's own words
};

ProbeWords probe_words(const FailureGroup& group) {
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
    words.destination = group.addresses.empty()       ? first.target
                        : group.addresses.size() == 1 ? "this address"
                                                      : "these addresses";
    words.description = failure_description(first);
    return words;
}

// "IPv6 (2001:db8::7)": the families of the entries, then their addresses.
std::string family_place(const std::vector<const FamilyResult*>& entries,
                         const std::vector<std::string>& addresses) {
    std::vector<std::string> families;
    for (const FamilyResult* entry : entries) {
        add_unique(families, std::string(family_name(entry->family)));
    }
    return joined(families, "and") + " (" + joined(addresses) + ")";
}

// One family answered and another did not: which one cameras can use.
Finding divided_family_finding(Check check, const FailureGroup& group) {
    const ProbeWords w = probe_words(group);
    const std::string failed_place =
        family_place(group.split.unanswered, group.unanswered_addresses);
    const std::string failed_family(family_name(group.split.unanswered.front()->family));
    const std::string answered_family(family_name(group.split.answered.front()->family));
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
        if (group.first->status == probe_status::FAILED) {
            text += " (" + w.description + ")";
        }
    }
    text += "; over " + family_place(group.split.answered, group.answered_addresses) +
            " the gateway answered. Cameras that connect over " + answered_family +
            " will reach it.";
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
        case PortCause::refused:
            return {w.ports_and + " to " + w.host + (w.plural ? " were" : " was") +
                        " refused. A firewall may be rejecting outbound " + w.protocol + " to " +
                        w.these_ports + ".",
                    allow};
        default:
            return {w.ports_and + " to " + w.host + " timed out. Outbound " + w.protocol + " to " +
                        w.these_ports + " is probably dropped by a firewall.",
                    allow};
    }
}

// Something answered or cut the connection that is not the gateway.
Wording interfered_wording(PortCause cause, const ProbeWords& w) {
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
        default:
            return {w.ports_and + " to " + w.host + " could not be tested (" + w.description + ").",
                    "Run the assessment again; if this repeats, pass the error on to the "
                    "service's support."};
    }
}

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
    if (group.split.divided()) {
        return divided_family_finding(check, group);
    }
    Finding finding = single_view_finding(check, group);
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
    if (group.cause == PortCause::passed) {
        return false;
    }
    const bool lookup =
        group.cause == PortCause::lookup_failed || group.cause == PortCause::no_address;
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
    std::string text = cause == NetworkCause::login_page
                           ? w.ports_and + " to " + w.host + (w.plural ? " were" : " was") +
                                 " measured through the login page, not against the gateway: " + see
                           : w.ports_and + " could not be tested: " + see;
    return Finding{check, Severity::error, std::move(text), pointing_next_step(cause)};
}

void add_probe_findings(std::vector<Finding>& out, Check check,
                        const std::vector<TestResult>& results, NetworkCause cause) {
    for (const FailureGroup& group : failure_groups(results)) {
        out.push_back(explained_by(cause, group) ? pointing_probe_finding(check, group, cause)
                                                 : probe_finding(check, group));
    }
}

bool name_lookups_failed(const AssessmentReport& report) {
    const auto lookup_failed = [](const TestResult& result) {
        const PortCause cause = cause_of(result);
        return cause == PortCause::lookup_failed || cause == PortCause::no_address;
    };
    return std::all_of(report.udp_results.begin(), report.udp_results.end(), lookup_failed) &&
           std::all_of(report.tcp_results.begin(), report.tcp_results.end(), lookup_failed);
}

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

void add_slow_upload_finding(std::vector<Finding>& out, double upload) {
    if (upload >= CLOUD_MBPS_PER_CAMERA) {
        return;
    }
    // Two decimals: the shown one-decimal figure can round up to the threshold itself.
    std::string text = "The measured upload, " + format_fixed(upload, 2) + " Mbps, is below the " +
                       rate_text(CLOUD_MBPS_PER_CAMERA) +
                       " that one camera with cloud recording needs.";
    std::string next_step = "Plan cameras with edge recording only (" +
                            rate_text(EDGE_MBPS_PER_CAMERA) +
                            " each), or ask the site's internet provider for more upload "
                            "bandwidth.";
    if (upload < EDGE_MBPS_PER_CAMERA) {
        text += " It is even below the " + rate_text(EDGE_MBPS_PER_CAMERA) +
                " of one camera with edge recording only.";
        next_step =
            "Ask the site's internet provider for more upload bandwidth before installing cameras.";
    }
    out.push_back({Check::speed_test, Severity::error, std::move(text), std::move(next_step)});
}

// Every network the speed test tried failed for one of these causes.
bool speed_failures_all(const AssessmentReport& report,
                        std::initializer_list<std::string_view> causes) {
    const auto& failures = report.speed_network_failures;
    return !failures.empty() &&
           std::all_of(failures.begin(), failures.end(), [causes](const auto& failure) {
               return std::find(causes.begin(), causes.end(), failure.cause) != causes.end();
           });
}

const std::string UNKNOWN_CAMERAS = "until then the number of cameras the link carries is unknown.";

// How to run again past the environment's proxy, as the front end offers it:
// the command line has an option, the window takes its environment.
std::string direct_path_step(const EnvironmentProxy& proxy, FrontEnd front_end) {
    return front_end == FrontEnd::command_line
               ? "run the assessment again with --proxy none"
               : "start the tool again without " + proxy.variable + " in its environment";
}

// A speed test that failed: what failed, and a guess at a filter only where
// nothing else explains it.
Finding speed_error_finding(const AssessmentReport& report, NetworkCause cause,
                            FrontEnd front_end) {
    const std::string& error = *report.speed_error;
    const std::string failed = error.empty()
                                   ? std::string("The speed test could not measure the link")
                                   : "The speed test could not measure the link (" + error + ")";
    const auto warning = [](std::string text, std::string next_step) {
        return Finding{Check::speed_test, Severity::warning, std::move(text), std::move(next_step)};
    };
    if (cause != NetworkCause::none) {
        return warning(failed + ": see " + cause_reference(cause) + ".", pointing_next_step(cause));
    }
    if (report.speedtest_proxy) {
        const EnvironmentProxy& proxy = *report.speedtest_proxy;
        return warning(
            failed + ", going through the proxy " + proxy.url + " that " + proxy.variable +
                " names.",
            "Check that the proxy lets HTTPS to public speed-test services through, or " +
                direct_path_step(proxy, front_end) + " to measure the direct path; " +
                UNKNOWN_CAMERAS);
    }
    if (speed_failures_all(report, {speedtest_failure_cause::LOOKUP})) {
        return warning(failed + ": the speed-test services' names did not resolve.",
                       "Check that this computer's DNS resolves public names, then run the "
                       "assessment again; " +
                           UNKNOWN_CAMERAS);
    }
    if (speed_failures_all(report,
                           {speedtest_failure_cause::LOOKUP, speedtest_failure_cause::ROUTE})) {
        return warning(failed + ": this computer has no route to the speed-test services.",
                       "Check that this computer has a default gateway to the internet, then run "
                       "the assessment again; " +
                           UNKNOWN_CAMERAS);
    }
    if (speed_failures_all(report, {speedtest_failure_cause::CERTIFICATE})) {
        return warning(failed +
                           ": the speed-test services showed certificates that are not "
                           "theirs, so something on the way intercepts HTTPS.",
                       "Ask the site's IT whether a web filter or proxy inspects HTTPS to public "
                       "speed-test services, then run the assessment again; " +
                           UNKNOWN_CAMERAS);
    }
    return warning(
        (error.empty() ? std::string("The speed test could not measure the link.")
                       : sentence("The speed test could not measure the link: " + error)) +
            " Outbound HTTPS to public speed-test services is probably blocked or "
            "filtered.",
        "Ask the site's IT whether a web filter or proxy blocks public speed-test "
        "services, then run the assessment again; " +
            UNKNOWN_CAMERAS);
}

// The speed test measured through a proxy, while the cameras' tunnel goes direct.
void add_proxy_finding(std::vector<Finding>& out, const AssessmentReport& report,
                       FrontEnd front_end) {
    if (!report.speed_results || !report.speedtest_proxy) {
        return;
    }
    const EnvironmentProxy& proxy = *report.speedtest_proxy;
    const std::string step = direct_path_step(proxy, front_end);
    std::string next_step = report::upper_case(step.substr(0, 1)) + step.substr(1) +
                            " to measure the direct path the cameras take.";
    out.push_back({Check::speed_test, Severity::warning,
                   "The speed test went through the proxy " + proxy.url + " that " +
                       proxy.variable +
                       " names, so it measured the path through the proxy; the cameras' tunnel "
                       "goes direct, over UDP or TCP.",
                   std::move(next_step)});
}

void add_speed_findings(std::vector<Finding>& out, const AssessmentReport& report,
                        NetworkCause cause, FrontEnd front_end) {
    if (report.speed_skipped) {
        out.push_back({Check::speed_test, Severity::warning,
                       "The speed test was skipped, so the link's speed was not measured.",
                       "Run the assessment with the speed test before planning cameras with "
                       "cloud recording; until then the number of cameras the link carries is "
                       "unknown."});
        return;
    }
    if (report.speed_error) {
        const std::string& error = *report.speed_error;
        if (error == SPEEDTEST_NOT_INSTALLED) {
            out.push_back({Check::speed_test, Severity::warning,
                           "This build has no speed-test client, so the link's speed was not "
                           "measured.",
                           "Install the package with the speed-test client, or measure the "
                           "upload another way before planning cameras with cloud recording."});
            return;
        }
        out.push_back(speed_error_finding(report, cause, front_end));
        return;
    }
    if (!report.speed_results) {
        return;
    }
    add_proxy_finding(out, report, front_end);
    add_slow_upload_finding(out, report.speed_results->upload_mbps_raw);
    if (auto rounded = camera_rounding_finding(*report.speed_results)) {
        out.push_back(std::move(*rounded));
    }
}

}  // namespace

std::string_view check_key(Check check) { return names_of(check).key; }

std::string_view check_title(Check check) { return names_of(check).title; }

std::string_view severity_word(Severity severity) {
    return severity == Severity::error ? "error" : "warning";
}

std::vector<Finding> findings(const AssessmentReport& report, FrontEnd front_end) {
    const NetworkCause cause = network_cause(report);
    std::vector<Finding> out;
    if (cause != NetworkCause::none) {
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
