/*
 * Front door of the public speed test: the build flag decides whether a call measures or throws,
 * and both overloads exist either way.
 */
#include "site_assessment_core/speedtest.hpp"

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
#include "speedtest/client/network_fallback.hpp"
#endif

namespace site_assessment {

bool speedtest_available() {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    return true;
#else
    return false;
#endif
}

SpeedResults run_public_speedtest() {
    return run_public_speedtest(AssessmentProgress{}, AssessmentOptions{});
}

SpeedResults run_public_speedtest(const AssessmentProgress& progress,
                                  const AssessmentOptions& options) {
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    // The caller's progress, address family, stop and route go into the client settings, while the
    // network choice is passed beside them.
    PublicNetworkOptions networks;  // the public networks, the system's CA store, default timings
    networks.client.progress = progress;
    networks.client.family = options.ip;
    networks.client.stop = options.stop;
    networks.client.direct = options.speedtest_route == SpeedtestRoute::direct;
    return measure_on_public_networks(options.network, networks);
#else
    (void)progress;  // nothing is sent without a client
    (void)options;
    // Callers avoid this exception by asking speedtest_available() first, which depends on the
    // same flag.
    throw SpeedtestError(std::string(SPEEDTEST_NOT_INSTALLED));
#endif
}

}  // namespace site_assessment
