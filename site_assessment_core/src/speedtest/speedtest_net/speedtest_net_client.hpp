#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "speedtest/measurement/https_network_client.hpp"

namespace site_assessment {

inline constexpr const char* SPEEDTEST_NET_NAME = "speedtest.net";

// Where the server directory lives. Only tests point these elsewhere.
struct SpeedtestEndpoints {
    std::string servers_json =
        "https://www.speedtest.net/api/js/servers?engine=js&https_functional=true&limit=10";
    std::string config_xml = "https://www.speedtest.net/speedtest-config.php";
    // Tried in order until one answers with a usable list.
    std::vector<std::string> servers_xml = {
        "https://www.speedtest.net/speedtest-servers-static.php",
        "https://c.speedtest.net/speedtest-servers-static.php",
    };
};

struct SpeedtestClientOptions : NetworkClientOptions {
    SpeedtestEndpoints endpoints;  // for tests only
    // The id of the one server to measure against; none: the fastest of the nearest.
    std::optional<std::string> server_id;
};

// The transfer requests of a test server ("hostname:port"), one direction.
std::function<std::string(const std::string& nocache)> speedtest_net_transfer_url(
    const std::string& host, TransferDirection direction);

// Our HTTPS client of speedtest.net's network of test servers.
class SpeedtestClient : public HttpsNetworkClient {
  public:
    explicit SpeedtestClient(SpeedtestClientOptions options = {});

    std::string network_name() const override { return SPEEDTEST_NET_NAME; }

    // The servers of the directory this client can test against, nearest
    // first, as it chooses from them. Throws SpeedtestError.
    std::vector<ServerRecord> nearest_servers() const;

  private:
    // Reads the directory and keeps the server with the lowest latency.
    ChosenServer choose_server() override;
    std::string transfer_path(TransferDirection direction,
                              const std::string& nocache) const override;
    LatencyProbeSpec latency_probe(const ChosenServer& server) const override;

    SpeedtestEndpoints endpoints_;
    std::optional<std::string> server_id_;
};

}  // namespace site_assessment
