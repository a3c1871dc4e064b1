#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/assessment_options.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// Whether this build carries the speed-test client; settled at build time.
bool speedtest_available();

// The hosts one public speed-test network is reached at, as this build's
// client has them; its test servers come on top, chosen at run time.
struct SpeedtestNetworkHosts {
    std::string network;             // "speedtest.net" or "Cloudflare"
    std::vector<std::string> hosts;  // "www.speedtest.net", ...
    bool picks_test_server;          // transfers go to a server its directory lists
};

// Every network in the order a run tries them; empty without the client.
std::vector<SpeedtestNetworkHosts> speedtest_network_hosts();

// A failure of the speed test; what() says what failed in plain words.
class SpeedtestError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // summary: what failed in a few words, for a sentence that names several failures.
    // cause: what stopped it, in SpeedtestNetworkFailure::cause's words, or empty.
    SpeedtestError(const std::string& message, std::string summary, std::string cause = {})
        : std::runtime_error(message), summary_(std::move(summary)), cause_(std::move(cause)) {}
    // The failure of every network tried; the message names each in a few words.
    SpeedtestError(const std::string& message,
                   std::vector<SpeedtestNetworkFailure> network_failures)
        : std::runtime_error(message), network_failures_(std::move(network_failures)) {}

    // What failed in a few words ("could not resolve www.speedtest.net"); what() without them.
    std::string summary() const { return summary_.empty() ? what() : summary_; }
    const std::string& cause() const { return cause_; }
    // Each network that failed, with its whole error, in the order tried.
    const std::vector<SpeedtestNetworkFailure>& network_failures() const {
        return network_failures_;
    }

  private:
    std::string summary_;
    std::string cause_;
    std::vector<SpeedtestNetworkFailure> network_failures_;
};

// What the speed test fails with in a build without the client.
inline constexpr std::string_view SPEEDTEST_NOT_INSTALLED =
    "The speed-test client package is not installed: this build has no speed-test client.";

// Measures ping, download and upload on a public network and returns the
// display texts. Throws SpeedtestError (or another std::exception) on failure.
SpeedResults run_public_speedtest();
// With the run's options: its network, its address family for every request,
// its route past or through a proxy. Asked to stop through options.stop, it
// throws AssessmentStopped within a second, and no transfer of it goes on; a
// stop never moves it on to another network.
SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  const AssessmentOptions& options);

// A server of speedtest.net's directory, its fields as the directory gives
// them (outside text: show it through a printable filter).
struct SpeedtestServerEntry {
    std::string id;
    std::string sponsor;
    std::string name;  // the city
    std::string country;
    std::string distance;  // from this site in km; empty when unknown
};

// The servers of speedtest.net that a run chooses from, nearest first: its
// directory read with the options' family, route and stop. Nothing is
// measured. Throws SpeedtestError (or AssessmentStopped).
std::vector<SpeedtestServerEntry> list_speedtest_net_servers(const AssessmentOptions& options);

// Upload that one camera needs, in Mbit/s.
inline constexpr double CLOUD_MBPS_PER_CAMERA = 3.0;
inline constexpr double EDGE_MBPS_PER_CAMERA = 1.0;

struct CameraCapacity {
    std::string cloud;  // cameras with cloud recording, 3.0 Mbit/s each
    std::string edge;   // cameras with edge recording only, 1.0 Mbit/s each

    friend bool operator==(const CameraCapacity&, const CameraCapacity&) = default;
};

CameraCapacity camera_capacity_text(double upload_mbps);

// The same estimate as numbers, for outputs that carry numbers: whole
// counts, never negative.
struct CameraCounts {
    double cloud;
    double edge;

    friend bool operator==(const CameraCounts&, const CameraCounts&) = default;
};

CameraCounts camera_counts(double upload_mbps);

}  // namespace site_assessment
