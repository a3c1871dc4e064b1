// libcurl failing under the speed-test client, played by an interposer that
// makes chosen calls fail: a refused security setting fails closed before any
// request leaves, a failed multi call ends the run with an error instead of a
// loop that waits for ever, and easy handles always leave their multi handle
// before they are cleaned up.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "libcurl_interposer.hpp"
#include "speedtest_client_fixture.hpp"

namespace site_assessment {
namespace {

using testing::server;
using testing::SpeedtestClientTest;
using testing::SpeedtestStandIn;
namespace libcurl = testing::libcurl;

class LibcurlFailureTest : public SpeedtestClientTest {
  protected:
    void SetUp() override { libcurl::reset(); }
    void TearDown() override { libcurl::reset(); }

    // Runs `step` and expects a SpeedtestError, in time, whose message has `part`.
    template <typename Step>
    static void expect_error(Step step, const std::string& part) {
        const auto start = std::chrono::steady_clock::now();
        try {
            step();
            ADD_FAILURE() << "expected an error with \"" << part << "\"";
        } catch (const SpeedtestError& error) {
            EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing::failure_bound());
    }
};

TEST_F(LibcurlFailureTest, ARefusedSecuritySettingFailsBeforeAnyRequest) {
    struct Case {
        CURLoption option;
        const char* name;
    };
    const Case cases[] = {
        {CURLOPT_PROTOCOLS_STR, "PROTOCOLS_STR"},
        {CURLOPT_REDIR_PROTOCOLS_STR, "REDIR_PROTOCOLS_STR"},
        {CURLOPT_SSL_VERIFYPEER, "SSL_VERIFYPEER"},
        {CURLOPT_SSL_VERIFYHOST, "SSL_VERIFYHOST"},
        {CURLOPT_CAINFO, "CAINFO"},
    };
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        libcurl::reset();
        libcurl::refuse_option(c.option);
        SpeedtestClient client(options_for(standin));
        expect_error([&] { client.get_best_server(); },
                     std::string("The HTTPS library refused the setting ") + c.name);
    }
    EXPECT_TRUE(standin.requests().empty()) << "a request went out without its security settings";
}

TEST_F(LibcurlFailureTest, AFailedMultiCallEndsThePhaseWithAnError) {
    struct Case {
        const char* name;
        libcurl::MultiCall call;
        bool while_choosing;  // else during the download
        const char* part;
    };
    const Case cases[] = {
        {"latency probe not added", libcurl::MultiCall::add_handle, true,
         "could not start a request"},
        {"latency probes not moved on", libcurl::MultiCall::perform, true,
         "failed while transferring"},
        {"latency probes not waited for", libcurl::MultiCall::poll, true, "failed while waiting"},
        {"transfer not added", libcurl::MultiCall::add_handle, false, "could not start a request"},
        {"transfers not moved on", libcurl::MultiCall::perform, false, "failed while transferring"},
        {"transfers not waited for", libcurl::MultiCall::poll, false, "failed while waiting"},
    };
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0)}}}, *certificates_);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        libcurl::reset();
        SpeedtestClient client(options_for(standin));
        if (c.while_choosing) {
            libcurl::spare_multi_handles(1);  // the server list's request
            libcurl::fail_multi_call(c.call, 1);
            expect_error([&] { client.get_best_server(); }, c.part);
        } else {
            client.get_best_server();
            libcurl::fail_multi_call(c.call, 2);
            expect_error([&] { client.download(); }, c.part);
        }
        EXPECT_EQ(libcurl::cleanups_out_of_order(), 0);
    }
}

TEST_F(LibcurlFailureTest, HandlesLeaveTheirMultiHandleBeforeCleanup) {
    SpeedtestStandIn standin({{"servers", {server("1", "Lyon", 0), server("2", "Paris", 0)}}},
                             *certificates_);
    SpeedtestClient client(options_for(standin));
    client.get_best_server();
    EXPECT_EQ(libcurl::cleanups_out_of_order(), 0) << "latency probes";
    // Transfers still running at the deadline are aborted.
    EXPECT_GT(client.download(), 0.0);
    EXPECT_GT(client.upload(), 0.0);
    EXPECT_EQ(libcurl::cleanups_out_of_order(), 0) << "transfers";
}

}  // namespace
}  // namespace site_assessment
