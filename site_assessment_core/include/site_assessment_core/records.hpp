#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "site_assessment_core/address_family.hpp"

namespace site_assessment {

// The fixed words of the records' status fields, written down once: code
// compares with these, never with the words themselves. A new word is one
// line here (and a row in docs/reference.md).

// TestResult::status and FamilyResult::status.
namespace probe_status {
inline constexpr std::string_view REACHABLE = "reachable";
inline constexpr std::string_view UNEXPECTED_RESPONSE = "unexpected-response";
inline constexpr std::string_view INCONCLUSIVE = "inconclusive";
inline constexpr std::string_view CONNECTED_NO_OPENVPN_RESPONSE = "connected-no-openvpn-response";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view RESOLVED = "resolved";
}  // namespace probe_status

// SpeedtestNetworkFailure::cause: what stopped a speed-test network, where a
// finding can name it (empty for anything else).
namespace speedtest_failure_cause {
inline constexpr std::string_view LOOKUP = "lookup";            // a name did not resolve
inline constexpr std::string_view ROUTE = "route";              // no route to the host
inline constexpr std::string_view CERTIFICATE = "certificate";  // the certificate did not verify
}  // namespace speedtest_failure_cause

// ConnectivityCheck::outcome.
namespace connectivity_outcome {
inline constexpr std::string_view NO_CONTENT = "no-content";  // 204, as a free network answers
inline constexpr std::string_view REDIRECTED = "redirected";  // 3xx
inline constexpr std::string_view PAGE = "page";              // any other answer
inline constexpr std::string_view FAILED = "failed";
}  // namespace connectivity_outcome

// How one port answered over one address family.
struct FamilyResult {
    AddressFamily family;  // ipv4 or ipv6
    std::string address;   // the address probed
    std::string status;    // a word of probe_status, as TestResult::status
    std::optional<double> latency_ms;

    friend bool operator==(const FamilyResult&, const FamilyResult&) = default;
};

// The outcome of one probe: one port over UDP or TCP, or the DNS lookup.
struct TestResult {
    std::string kind;    // "UDP", "TCP" or "DNS"
    std::string target;  // the host name as the test was given it
    std::optional<int> port;
    std::string status;  // the only field verdicts are taken from
    bool ok;
    std::optional<double> latency_ms;
    std::string message;
    std::string details;
    // UDP and TCP: every gateway address the test tried, in the order tried
    // (empty when the name did not resolve). DNS results leave it empty.
    std::vector<std::string> addresses_tried{};
    // UDP and TCP: one entry per address family tried, the test's own first;
    // on a gateway with both families, the family the test did not reach is
    // probed afterwards. DNS results leave it empty.
    std::vector<FamilyResult> families{};

    friend bool operator==(const TestResult&, const TestResult&) = default;
};

// One phase's rate over one interval of its transfer, ramp-up included.
struct ThroughputSample {
    double seconds;  // end of the interval, since the phase began
    double mbps;

    friend bool operator==(const ThroughputSample&, const ThroughputSample&) = default;
};

// Packet loss of one direction over its counted window, from the counters
// its own connections kept.
struct LossFigure {
    double ratio = 0;           // the share lost: 0.01 for 1 %
    std::uint64_t counted = 0;  // segments or bytes sent (upload), segments received (download)
    std::uint64_t lossy = 0;    // of those, sent again (upload); gaps that opened (download)
    std::string method{};       // what the counts are: "retransmitted segments", ...

    friend bool operator==(const LossFigure&, const LossFigure&) = default;
};

// What a successful public speed test returns; texts are for display.
struct SpeedResults {
    std::string ping;
    std::string download;
    std::string upload;
    std::string server;
    double upload_mbps_raw;

    // Figures beyond the display texts; absent or empty where the measuring
    // network could not give them.
    std::string network{};                // "speedtest.net" or "Cloudflare"
    std::optional<double> jitter_ms{};    // mean change between consecutive idle samples
    std::optional<double> ping_low_ms{};  // lowest and highest idle sample
    std::optional<double> ping_high_ms{};
    std::optional<double> download_latency_ms{};  // median latency while the download runs
    std::optional<double> upload_latency_ms{};    // median latency while the upload runs
    // The latency under load is only a lower bound: probes still waited for an
    // answer where the median falls.
    bool download_latency_at_least = false;
    bool upload_latency_at_least = false;
    // Why a direction has no latency under load (too few probes); empty otherwise.
    std::string download_latency_note{};
    std::string upload_latency_note{};
    std::vector<ThroughputSample> download_samples{};
    std::vector<ThroughputSample> upload_samples{};
    // Absent where the system counts nothing (older kernels, Wine).
    std::optional<LossFigure> download_loss{};
    std::optional<LossFigure> upload_loss{};
    // The unrounded figures behind the ping and download texts, for metrics.
    std::optional<double> ping_ms_raw{};
    std::optional<double> download_mbps_raw{};
    // The address the transfers went to, as the HTTPS library connected.
    std::string server_address{};
    // Body bytes the speed test moved, every network tried included: what it
    // cost a metered link.
    std::uint64_t download_bytes = 0;
    std::uint64_t upload_bytes = 0;

    friend bool operator==(const SpeedResults&, const SpeedResults&) = default;
};

// Why one public speed-test network could not measure.
struct SpeedtestNetworkFailure {
    std::string network;  // "speedtest.net" or "Cloudflare"
    std::string error;    // the whole story, with every URL and status
    // What stopped it where a finding can name it: a word of
    // speedtest_failure_cause (above); empty for anything else.
    std::string cause{};

    friend bool operator==(const SpeedtestNetworkFailure&,
                           const SpeedtestNetworkFailure&) = default;
};

// What the computer itself showed of its network as the run began.
struct HostNetwork {
    // The families with an address beyond loopback and link-local.
    std::vector<AddressFamily> address_families;
    // The families with a default route.
    std::vector<AddressFamily> route_families;
    // The name servers the system resolver asks, in its order.
    std::vector<std::string> dns_servers;

    friend bool operator==(const HostNetwork&, const HostNetwork&) = default;
};

// What a network interface is, as the system describes it.
enum class LinkKind { unknown, wired, wifi, vpn, mobile, loopback };

// What the system showed of one network interface, read without sending
// anything. A figure it did not show stays absent or empty: nothing is guessed.
struct NetworkLink {
    std::string interface_name;
    LinkKind kind = LinkKind::unknown;
    // A VPN's or other tunnel's device: "tun", "tap", "wireguard", "ppp",
    // "ip-tunnel"; empty for the other kinds.
    std::string tunnel{};
    // The driver (Linux) or the adapter's description (Windows).
    std::string driver{};
    // Wi-Fi: the network's name, the signal, the link's transmit rate.
    std::optional<std::string> ssid{};
    std::optional<int> signal_dbm{};
    std::optional<int> signal_percent{};
    std::optional<double> link_mbps{};

    friend bool operator==(const NetworkLink&, const NetworkLink&) = default;
};

// The interface that one family's traffic toward one destination left by.
struct RunLink {
    AddressFamily family;  // ipv4 or ipv6
    // "" for the default route, else the gateway address a tunnel probe tried.
    std::string destination;
    // The address the traffic left from; empty where the system did not say.
    std::string local_address;
    NetworkLink link;

    friend bool operator==(const RunLink&, const RunLink&) = default;
};

// One plain-HTTP request to an address that a free network answers with
// "204 No Content": a login page answers it with a redirect or a page.
struct ConnectivityCheck {
    std::string url;
    // A word of connectivity_outcome (above).
    std::string outcome;
    std::optional<int> http_status;
    std::string location;                // where a redirect pointed
    std::vector<std::string> addresses;  // what the URL's host resolved to
    std::string error;                   // why it failed

    friend bool operator==(const ConnectivityCheck&, const ConnectivityCheck&) = default;
};

// A proxy the environment names for HTTPS, which the speed test's HTTPS
// library uses while the tunnel probes go direct.
struct EnvironmentProxy {
    std::string variable;  // "https_proxy", "HTTPS_PROXY" or "all_proxy"
    std::string url;       // without user name and password

    friend bool operator==(const EnvironmentProxy&, const EnvironmentProxy&) = default;
};

// The outcome of one run. Exactly one of speed_results and speed_error is
// present, unless speed_skipped: the speed test was not run, and neither is.
struct AssessmentReport {
    bool udp_ok;
    std::vector<TestResult> udp_results;
    bool tcp_ok;
    std::vector<TestResult> tcp_results;
    TestResult dns_result;
    std::optional<SpeedResults> speed_results;
    std::optional<std::string> speed_error;

    // With a speed error: each network that failed, in the order tried.
    std::vector<SpeedtestNetworkFailure> speed_network_failures{};

    // The run was asked not to measure speed; neither a pass nor a failure.
    bool speed_skipped = false;

    // Absent where the run did not look (reports made before it did).
    std::optional<HostNetwork> host_network{};
    std::optional<ConnectivityCheck> connectivity_check{};
    // The proxy the speed test went through; absent when it went direct.
    std::optional<EnvironmentProxy> speedtest_proxy{};
    // The interfaces the run went out by: each family's default route, then
    // each gateway address the tunnel probes tried.
    std::vector<RunLink> links{};

    friend bool operator==(const AssessmentReport&, const AssessmentReport&) = default;
};

bool is_dns_pass(const TestResult& result);

// Mean latency as "12.3 ms avg", or "--" when no result carries a latency.
std::string average_latency(const std::vector<TestResult>& results);

// "Failed port: 1294" / "Failed ports: 443, 444", or else the average latency.
std::string connectivity_detail(const std::vector<TestResult>& results);

}  // namespace site_assessment
