#pragma once

#include <string>

#include "speedtest/cloudflare/cloudflare_metadata.hpp"
#include "speedtest/measurement/https_network_client.hpp"

namespace site_assessment {

struct CloudflareClientOptions : NetworkClientOptions {
    // For tests only: scheme and authority, no path.
    std::string edge = "https://speed.cloudflare.com";
};

// An empty download from the edge ("https://host[:port]"): a sample when it
// comes back empty, less the edge's own time from its Server-Timing header.
LatencyProbeSpec cloudflare_latency_probe(const std::string& edge);

// Our HTTPS client of Cloudflare's edge speed test. The name reaches a nearby
// edge location, so there is no server to choose: the "best server" is that
// location, and its ping the idle latency.
class CloudflareClient : public HttpsNetworkClient {
  public:
    explicit CloudflareClient(CloudflareClientOptions options = {});

    std::string network_name() const override { return CLOUDFLARE_NAME; }

  private:
    // Takes the idle latency and learns where the edge stands.
    ChosenServer choose_server() override;
    std::string transfer_path(TransferDirection direction,
                              const std::string& nocache) const override;
    LatencyProbeSpec latency_probe(const ChosenServer& server) const override;

    EdgeLocation probe_idle_latency(std::vector<double>& samples_ms) const;
    EdgeLocation fetch_meta() const;

    std::string edge_;
    std::string host_;  // the edge's host name, as messages name it
    LatencyProbeSpec probe_;
};

}  // namespace site_assessment
