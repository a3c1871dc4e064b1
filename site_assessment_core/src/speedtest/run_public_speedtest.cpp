#include "site_assessment_core/speedtest.hpp"

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
#include "speedtest/network_fallback.hpp"
#endif

namespace site_assessment {

bool speedtest_available() {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    return true;
#else
    return false;
#endif
}

SpeedResults run_public_speedtest() { return run_public_speedtest(AssessmentProgress{}); }

SpeedResults run_public_speedtest(const AssessmentProgress& progress) {
    return run_public_speedtest(progress, SpeedtestNetworkChoice::automatic);
}

SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  SpeedtestNetworkChoice network) {
    return run_public_speedtest(progress, network, AddressFamily::any, std::stop_token{});
}

SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  SpeedtestNetworkChoice network, AddressFamily family,
                                  std::stop_token stop) {
    return run_public_speedtest(progress, network, family, std::move(stop),
                                SpeedtestRoute::environment);
}

SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  SpeedtestNetworkChoice network, AddressFamily family,
                                  std::stop_token stop, SpeedtestRoute route) {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    PublicNetworkOptions options;  // the public networks, the system's CA store, default timings
    options.speedtest_net.stop = stop;
    options.cloudflare.stop = stop;
    options.speedtest_net.family = family;
    options.cloudflare.family = family;
    options.speedtest_net.direct = route == SpeedtestRoute::direct;
    options.cloudflare.direct = route == SpeedtestRoute::direct;
    options.progress = progress;
    return measure_on_public_networks(network, options);
#else
    (void)progress;  // nothing is sent without a client
    (void)network;
    (void)family;
    (void)stop;
    (void)route;
    throw SpeedtestError(std::string(SPEEDTEST_NOT_INSTALLED));
#endif
}

}  // namespace site_assessment
