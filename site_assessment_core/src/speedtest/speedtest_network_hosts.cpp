/*
 * Builds, for each speed-test network, the list of distinct hosts in its client's default URLs, in
 * order of first appearance. Without SITE_ASSESSMENT_WITH_SPEEDTEST the list of networks is empty.
 */
#include <string>
#include <vector>

#include "site_assessment_core/speedtest.hpp"

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
#include "speedtest/cloudflare/cloudflare_edge.hpp"
#include "speedtest/speedtest_net/speedtest_net_client.hpp"
#endif

namespace site_assessment {

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
namespace {

// "https://www.speedtest.net/api/..." gives "www.speedtest.net".
std::string host_of(const std::string& url) {
    // A URL without a scheme is read from its first character. The host ends at a port, path or
    // query, or else at the end of the text.
    const auto start = url.find("://");
    const auto host_start = start == std::string::npos ? 0 : start + 3;
    const auto host_end = url.find_first_of(":/?", host_start);
    return url.substr(host_start,
                      host_end == std::string::npos ? std::string::npos : host_end - host_start);
}

void add_host(std::vector<std::string>& hosts, const std::string& url) {
    const std::string host = host_of(url);
    for (const std::string& known : hosts) {
        if (known == host) {
            return;
        }
    }
    hosts.push_back(host);
}

}  // namespace
#endif

std::vector<SpeedtestNetworkHosts> speedtest_network_hosts() {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    // The clients' own defaults, so the list cannot drift from where they go.
    const SpeedtestEndpoints directory;
    SpeedtestNetworkHosts speedtest_net{SPEEDTEST_NET_NAME, {}, true};
    add_host(speedtest_net.hosts, directory.servers_json);
    add_host(speedtest_net.hosts, directory.config_xml);
    for (const std::string& url : directory.servers_xml) {
        add_host(speedtest_net.hosts, url);
    }
    SpeedtestNetworkHosts cloudflare{CLOUDFLARE_NAME, {}, false};
    add_host(cloudflare.hosts, CloudflareClientOptions{}.edge);
    return {speedtest_net, cloudflare};
#else
    return {};
#endif
}

}  // namespace site_assessment
