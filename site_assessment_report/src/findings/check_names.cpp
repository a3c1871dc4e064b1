/*
 * Keeps the key and the title of each listed check in one constant table, which check_key and
 * check_title both search, so the two cannot drift apart.
 */
#include <algorithm>
#include <array>

#include "site_assessment_report/findings.hpp"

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

// A check passed here needs a row in CHECK_NAMES, because the search result is dereferenced
// directly. A new Check value therefore needs its row too.
const CheckNames& names_of(Check check) {
    return *std::find_if(CHECK_NAMES.begin(), CHECK_NAMES.end(),
                         [check](const CheckNames& names) { return names.check == check; });
}

}  // namespace

std::string_view check_key(Check check) { return names_of(check).key; }

std::string_view check_title(Check check) { return names_of(check).title; }

std::string_view severity_word(Severity severity) {
    return severity == Severity::error ? "error" : "warning";
}

}  // namespace site_assessment
