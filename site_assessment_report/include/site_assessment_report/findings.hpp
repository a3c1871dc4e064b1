#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/records.hpp"
#include "site_assessment_report/front_end.hpp"

namespace site_assessment {

// The checks of a run, named as AssessmentStep names them, as front ends
// group what they show; network: what stood in the way of the whole run (not
// connected, a login page).
enum class Check { udp_suite, tcp_suite, dns_test, speed_test, network };

// error: the service cannot work as planned until it is mended;
// warning: the site could not be judged fully.
enum class Severity { error, warning };

// What an installer can act on: what was seen, in plain words, and what to do.
struct Finding {
    Check check;
    Severity severity;
    std::string text;
    std::string next_step;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// A stable lower-case key: "udp", "tcp", "dns", "speedtest", "network".
std::string_view check_key(Check check);

// The check's name as the window's rows show it: "Tunnel UDP", "Tunnel TCP", "DNS", "Speedtest";
// and "Network".
std::string_view check_title(Check check);

// "error" or "warning".
std::string_view severity_word(Severity severity);

// Every check that did not pass gives one finding per cause (ports that failed
// alike share one), in the order UDP, TCP, DNS, speed test; so does a speed
// test whose upload is too slow for one camera with cloud recording, and, as a
// warning, a camera estimate that rounding lifted above what the upload carries. Where a
// port answered over one address family and not over the other, its finding
// says which family works (a warning when the port passed). When one cause
// stood in the way of the run (network_cause()), its finding comes first, and
// the findings it explains point to it instead of giving advice of their own;
// they keep their check and severity. A next step that names a setting names
// it as front_end offers it.
std::vector<Finding> findings(const AssessmentReport& report, FrontEnd front_end);

// The findings of one check, in order.
std::vector<Finding> findings_of(const std::vector<Finding>& all, Check check);

}  // namespace site_assessment
