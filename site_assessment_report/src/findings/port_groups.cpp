/*
 * Sorts a suite's results into groups that can share one finding. Each result has its families
 * split into answered and unanswered and its status mapped to a cause; both feed a text key, and
 * results with equal keys merge their ports and addresses. The groups hold pointers into the
 * results passed in, so that vector must outlive them and stay unchanged while they are used.
 */
#include "findings/port_groups.hpp"

#include <algorithm>

#include "site_assessment_core/error_kind.hpp"
#include "text/word_list.hpp"

namespace site_assessment {

namespace {

// The kind of error that failed a test, as the cause of its port.
PortCause failure_cause(const TestResult& result) {
    // An unrecognised details word is treated as a system error and so ends in other, where the
    // group key still keeps its text apart.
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

// Ports share a finding when their causes and their families' outcomes match;
// causes that no finding words apart are told apart by status and details.
std::string group_key(const TestResult& result, PortCause cause, const FamilySplit& split) {
    // Two ports refused over a single family both get the key "5", the position of refused in
    // PortCause, and share a group. With two families tried and none answered, each family's name
    // and status follow the number, so a port whose families fared differently gets its own group.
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

}  // namespace

FamilySplit family_split(const TestResult& result) {
    FamilySplit split;
    for (const FamilyResult& entry : result.families) {
        (entry.status == probe_status::REACHABLE ? split.answered : split.unanswered)
            .push_back(&entry);
    }
    return split;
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
        // Only the exact text bytes=0 counts as closed; other details under this status mean that
        // something answered which is not the gateway.
        return result.details == "bytes=0" ? PortCause::closed : PortCause::not_the_gateway;
    }
    if (result.status == probe_status::FAILED) {
        return failure_cause(result);
    }
    return PortCause::other;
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
            // Inserting can move the vector's storage, so the iterator is taken anew from insert.
            // The first result's split stands for the whole group: where families count, an equal
            // key means that later results have the same families and statuses.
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
            // When no family answered, their addresses join those tried, so the finding can name
            // them even if addresses_tried is empty.
            if (split.none_answered()) {
                add_unique(group->addresses, entry->address);
            }
        }
    }
    return groups;
}

}  // namespace site_assessment
