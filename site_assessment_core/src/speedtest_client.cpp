/*
 * The constructor throws on every call, so no client object ever comes to exist: callers get a
 * SpeedtestError at once, and the zeros and empty records below cannot pass for measurements.
 */
#include "speedtest_client.hpp"

#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

// Placeholder until the HTTPS client lands.
SpeedtestClient::SpeedtestClient(SpeedtestClientOptions options) : options_(std::move(options)) {
    throw SpeedtestError("speed-test client not implemented yet");
}
SpeedtestClient::~SpeedtestClient() = default;
void SpeedtestClient::get_best_server() {}
ServerRecord SpeedtestClient::best_server() const { return {}; }
double SpeedtestClient::download() { return 0; }
double SpeedtestClient::upload(bool) { return 0; }
double SpeedtestClient::ping() const { return 0; }

}  // namespace site_assessment
