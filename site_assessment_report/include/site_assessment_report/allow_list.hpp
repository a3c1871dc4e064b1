#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/records.hpp"

namespace site_assessment::report {

// One destination the site's network must let through, and how it fared in
// this run. Plain text; renderers escape and lay it out.
struct AllowListRow {
    std::string destination;  // "Tunnel gateway"
    std::string host;         // "tunnel-east.orvantis.cloud"
    std::string traffic;      // "UDP 1194, 1294"
    std::string needed_by;    // "Cameras", "Cameras and this tool", "This tool only"
    std::string addresses;    // what this run tried ("IPv4 198.51.100.7", the DNS servers), or "--"
    std::string answer;       // "answered", "no answer", "failed: timed out", "not tried", ...
};

// What the site's network must allow, from the program's own targets and
// ports, with this run's addresses and answers: the gateway's UDP and TCP
// ports, the DNS server and the API host, then each speed-test network.
std::vector<AllowListRow> allow_list(const AssessmentReport& report, std::string_view gateway);

}  // namespace site_assessment::report
