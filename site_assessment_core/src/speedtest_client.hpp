#pragma once

#include <functional>
#include <map>
#include <string>

#include "site_assessment_core/progress.hpp"

namespace site_assessment {

// The chosen server's directory record ("name", "sponsor", "country", ...).
using ServerRecord = std::map<std::string, std::string>;

struct SpeedtestClientOptions {
    // Live progress of a phase, in Mbit/s; may be empty.
    std::function<void(SpeedtestPhase, double mbps)> progress;
};

// Our HTTPS client of the public speed-test network. Every operation throws
// SpeedtestError with a message a person understands.
class SpeedtestClient {
public:
    explicit SpeedtestClient(SpeedtestClientOptions options = {});
    ~SpeedtestClient();
    SpeedtestClient(const SpeedtestClient&) = delete;
    SpeedtestClient& operator=(const SpeedtestClient&) = delete;

    void get_best_server();
    ServerRecord best_server() const;  // empty before a server was chosen
    double download();                 // bits per second
    double upload(bool pre_allocate);  // bits per second
    double ping() const;               // milliseconds to the chosen server

private:
    SpeedtestClientOptions options_;
};

}  // namespace site_assessment
