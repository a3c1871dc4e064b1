#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/records.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/findings.hpp"
#include "site_assessment_report/network_cause.hpp"
#include "site_assessment_report/report_context.hpp"

namespace site_assessment::report {

// One probe of a suite, or the DNS lookup, with the texts shown beside it.
struct ProbeView {
    TestResult result;
    std::string name;      // "UDP 1194", "TCP 443", "DNS"
    std::string latency;   // "23.4 ms" or "--"
    std::string families;  // "IPv4 192.0.2.1 reachable 1.2 ms · IPv6 ..." or empty
};

// A check's verdict and the detail shown beside it.
struct CheckView {
    Check check;
    bool pass;
    std::string_view verdict;  // "PASS" or "FAIL"
    std::string detail;        // failed ports or the average latency; the DNS latency
    std::string latency;       // the average latency of a suite; the DNS latency
    std::vector<ProbeView> probes;
};

// The speed figures as numbers (in `figures`) and as the texts every format shows.
struct SpeedView {
    SpeedResults figures;
    std::string ping;
    std::string jitter;
    std::string loss;           // both directions: "0.05 % down · 1.20 % up", or "--"
    std::string loss_method;    // how they were counted; empty when neither was
    std::string download_loss;  // for the direction's card: "loss 0.05 %", or empty
    std::string upload_loss;
    std::string download;
    std::string upload;
    std::string loaded_download;  // with "> " for a lower bound and why one is missing
    std::string loaded_upload;
    std::string latency_detail;  // the Ping card's second line
    std::string server;
    std::string network;         // "--" when the network did not say
    std::string server_family;   // "IPv4", "IPv6", or empty when the address is unknown
    std::string server_address;  // family and address, or "--"
    std::string data_used;
    CameraCapacity capacity;
    CameraCounts cameras;
};

// What a finished run means, decided once: every format and the window only
// show it. The raw report is there for fields the view does not carry.
struct RunView {
    AssessmentReport report;
    ReportContext context;
    double run_seconds;
    CheckView udp;
    CheckView tcp;
    CheckView dns;
    bool overall_pass;
    std::string_view overall_verdict;
    // Absent when the speed test did not measure (it failed or was skipped).
    std::optional<SpeedView> speed;
    // Whether the speed test measured; absent when it was skipped.
    std::optional<bool> speed_test_pass;
    // The camera estimate, or why there is none, as lines joined by '\n'.
    std::string capacity_text;
    // What stood in the way of the whole run, if one cause did; its finding comes first.
    NetworkCause cause;
    // That cause in plain words, shown before the verdicts; empty when none.
    std::string_view cause_headline;
    // The proxy the speed test went through, as shown; absent when it went direct.
    std::optional<std::string> proxy;
    // The interface the run went out by (run_link()) and the line that shows
    // it; absent when the run read none. Its kind says whether it was Wi-Fi.
    std::optional<RunLink> link;
    std::string link_text;
    std::vector<Finding> findings;
};

// The view of a run that ended as context says and took run_seconds; the
// text from outside in it is made inert first.
RunView run_view(AssessmentReport report, ReportContext context, double run_seconds);

// A suite's or the DNS test's view as soon as it ends, before the whole run does.
CheckView suite_view(Check check, bool pass, const std::vector<TestResult>& results);
CheckView dns_view(const TestResult& dns_result);

// The speed texts known once the server is chosen (throughput still empty).
SpeedView speed_view(const SpeedResults& speed);

// A live rate during a transfer, as the speed figures show it ("45.3 Mbps").
std::string live_rate_text(double mbps);

}  // namespace site_assessment::report
