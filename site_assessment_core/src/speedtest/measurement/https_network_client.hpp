#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"
#include "speedtest/measurement/measurement.hpp"

namespace site_assessment {

// What every network's client is given.
struct NetworkClientOptions {
    // Hears the live rate of a phase (a few times per second at most) and each
    // interval's rate as the transfer records it, on the calling thread; may be empty.
    AssessmentProgress progress;
    AddressFamily family = AddressFamily::any;  // the addresses every request may use
    // Asked to stop, the client throws AssessmentStopped within a second.
    std::stop_token stop;
    // Counts the bytes of every request the client makes; may be null.
    DataTally* tally = nullptr;
    // Never through a proxy, even one the environment names.
    bool direct = false;
    // The rest is for tests only: the public speed test never sets it.
    std::string extra_ca_file;  // trusted instead of the system's CA bundle
    SpeedtestTimings timings;
};

// A network's client over HTTPS: the chosen server, its idle samples, the
// transfers and their measurements are the same on every network. A network
// says only how it chooses the server, where its transfer requests go, and
// how it probes latency.
class HttpsNetworkClient : public NetworkClient {
  public:
    // Tells progress, then chooses; a failed choice leaves none.
    void get_best_server() final;
    ServerRecord best_server() const final;
    double download() final;
    double upload() final;
    IdleLatency idle_latency() const final;
    const PhaseMeasurement& download_measurement() const final;
    const PhaseMeasurement& upload_measurement() const final;

  protected:
    struct ChosenServer {
        std::string host;    // as messages name it
        std::string origin;  // "https://host[:port]", where transfer requests go
        ServerRecord record;
        std::vector<double> idle_samples_ms;  // in the order taken
    };

    // not_chosen: the error of asking for figures before a server was chosen.
    HttpsNetworkClient(const NetworkClientOptions& options, std::string not_chosen);

    virtual ChosenServer choose_server() = 0;
    // A transfer request's path and query, after the chosen origin.
    virtual std::string transfer_path(TransferDirection direction,
                                      const std::string& nocache) const = 0;
    virtual LatencyProbeSpec latency_probe(const ChosenServer& server) const = 0;

    HttpsSettings https_settings() const;
    const SpeedtestTimings& timings() const { return options_.timings; }
    const std::stop_token& stop() const { return options_.stop; }

  private:
    const ChosenServer& chosen() const;
    PhaseMeasurement measure(TransferDirection direction);

    NetworkClientOptions options_;
    // Its requests run in one of these two (the upload's in one of its own),
    // so the CA store is parsed once for each, not for every connection.
    MultiHandle requests_multi_;
    MultiHandle probes_under_load_multi_;
    std::string not_chosen_;
    std::optional<ChosenServer> chosen_;
    std::optional<PhaseMeasurement> download_;
    std::optional<PhaseMeasurement> upload_;
};

}  // namespace site_assessment
