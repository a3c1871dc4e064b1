#pragma once

// The ports of a suite grouped by why they did not pass: the ports that fared
// alike share one finding.

#include <string>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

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

FamilySplit family_split(const TestResult& result);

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

PortCause cause_of(const TestResult& result);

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

// The suite's results that did not pass, or passed while a family did not
// answer, grouped by cause, in the order of their first port.
std::vector<FailureGroup> failure_groups(const std::vector<TestResult>& results);

}  // namespace site_assessment
