#include "site_assessment_core/speedtest.hpp"

#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
#include "speedtest/speedtest_net_client.hpp"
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
#ifdef SITE_ASSESSMENT_WITH_SPEEDTEST
    SpeedtestClientOptions options;  // the public network, the system's CA store, default timings
    options.progress = progress.speedtest_progress;
    SpeedtestClient client(std::move(options));
    return measure_with(client);
#else
    (void)progress;  // nothing is sent without a client
    throw SpeedtestError(std::string(SPEEDTEST_NOT_INSTALLED));
#endif
}

}  // namespace site_assessment
