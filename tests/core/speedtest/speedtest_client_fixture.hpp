#pragma once

// What the tests of the speed-test client against the HTTPS stand-in share:
// short time-outs, a server record, trusted certificates and a check that a
// whole run fails in time with the right reason.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/measurement/speed_results.hpp"
#include "speedtest/speedtest_net/speedtest_net_client.hpp"
#include "speedtest_standin.hpp"

namespace site_assessment::testing {

// Stretches every time below by the whole number in SITE_ASSESSMENT_TEST_TIME_SCALE
// (default 1), for runs under a slow checker such as valgrind.
inline int time_scale() {
    const char* text = std::getenv("SITE_ASSESSMENT_TEST_TIME_SCALE");
    const int scale = text != nullptr ? std::atoi(text) : 1;
    return scale > 0 ? scale : 1;
}

inline std::chrono::milliseconds scaled(int milliseconds) {
    return std::chrono::milliseconds(milliseconds * time_scale());
}

inline SpeedtestTimings quick_timings() {
    SpeedtestTimings t;
    t.connect_timeout = scaled(2'000);
    t.stall_timeout = scaled(1'000);
    t.directory_timeout = scaled(1'500);
    t.latency_timeout = scaled(2'000);
    t.probe_interval = std::chrono::milliseconds(10);
    t.download_discard = scaled(300);
    t.download_measure = scaled(700);
    t.upload_discard = scaled(300);
    t.upload_measure = scaled(700);
    return t;
}

// The longest any failing run may take with quick_timings().
inline std::chrono::milliseconds failure_bound() { return scaled(8'000); }

inline nlohmann::json server(const std::string& id, const std::string& city, int latency_delay_ms,
                             nlohmann::json faults = nlohmann::json::object()) {
    return nlohmann::json{{"id", id},
                          {"name", city},
                          {"sponsor", city + " Net"},
                          {"country", "Testland"},
                          {"cc", "TL"},
                          {"lat", "0"},
                          {"lon", "0"},
                          {"latency_delay_ms", latency_delay_ms},
                          {"faults", faults}};
}

class SpeedtestClientTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        certificates_ = new TestCertificates();
        unknown_ca_ = new TestCertificates();
    }
    static void TearDownTestSuite() {
        delete certificates_;
        delete unknown_ca_;
    }

    static SpeedtestClientOptions options_for(const SpeedtestStandIn& standin) {
        SpeedtestClientOptions options;
        options.endpoints = standin.endpoints();
        options.extra_ca_file = certificates_->ca_file();
        options.timings = quick_timings();
        return options;
    }

    // Runs the whole speed test with the client that make_client makes and
    // expects it to fail in time with a message that contains every one of `parts`.
    static void expect_failure(const std::function<std::unique_ptr<NetworkClient>()>& make_client,
                               const std::vector<std::string>& parts) {
        const auto start = std::chrono::steady_clock::now();
        try {
            const std::unique_ptr<NetworkClient> client = make_client();
            const SpeedResults results = measure_with(*client);
            ADD_FAILURE() << "expected a failure, got " << results.download << " / "
                          << results.upload;
        } catch (const SpeedtestError& error) {
            const std::string message = error.what();
            for (const auto& part : parts) {
                EXPECT_NE(message.find(part), std::string::npos)
                    << "\"" << part << "\" not in: " << message;
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, failure_bound());
    }
    static void expect_failure(const SpeedtestClientOptions& options,
                               const std::vector<std::string>& parts) {
        expect_failure([&] { return std::make_unique<SpeedtestClient>(options); }, parts);
    }
    static void expect_failure(const SpeedtestStandIn& standin,
                               const std::vector<std::string>& parts) {
        expect_failure(options_for(standin), parts);
    }

    // The server takes no upload body: only its kernel takes a little of each,
    // at a moment that depends on how soon the connections come up. So the
    // window outlasts the stall time-out (libcurl judges the rate over its last
    // five seconds), and the time-out, not the timing of those acks, decides.
    static void expect_stalled_upload_to_end_by_the_stall_time_out(NetworkClient& client,
                                                                   const SpeedtestTimings& timings,
                                                                   const std::string& host) {
        client.get_best_server();
        const auto start = std::chrono::steady_clock::now();
        try {
            const double bits_per_second = client.upload();
            ADD_FAILURE() << "a stalled upload measured " << bits_per_second / 1e6 << " Mbit/s";
        } catch (const SpeedtestError& error) {
            for (const std::string& part : {"Upload from " + host, std::string("moved no data"),
                                            std::string("Operation too slow")}) {
                EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
            }
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start,
                  timings.upload_discard + timings.upload_measure + scaled(1'000));
    }
    static SpeedtestTimings timings_for_a_stalled_upload() {
        SpeedtestTimings timings = quick_timings();
        timings.upload_measure = scaled(10'000);
        return timings;
    }

    static inline TestCertificates* certificates_ = nullptr;
    static inline TestCertificates* unknown_ca_ = nullptr;
};

}  // namespace site_assessment::testing
