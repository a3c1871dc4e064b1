/*
 * Sends real HTTPS requests to localhost and checks that the transfer succeeds only when both the
 * CA file and the name in the certificate fit. Ports and CA paths come from environment variables,
 * and without the main port the test is skipped.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "speedtest/client/https_request.hpp"

// HTTPS through Schannel to the Linux-side stand-in, reached as "localhost"
// (Schannel does not match IP addresses in certificates). The driver
// https_standin_test.py starts the stand-ins and names them here.
namespace site_assessment {
namespace {

// Building a std::string from a null pointer is undefined, so an unset variable becomes an empty
// string.
std::string from_environment(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The two variable fields hold names of environment variables, not their values; the loop looks
// them up for each case.
struct Case {
    std::string what;
    std::string ca_variable;
    std::string port_variable;
    bool trusted;
};

TEST(WindowsHttps, TrustsTheGivenCaForTheRightNameOnly) {
    if (from_environment("STANDIN_PORT").empty()) {
        GTEST_SKIP() << "run through https_standin_test.py";
    }
    // Each refused case differs from the first in one variable only, so a failure points either to
    // the CA check or to the name check.
    const std::vector<Case> cases{
        {"the right CA and name", "STANDIN_CA", "STANDIN_PORT", true},
        {"another CA", "OTHER_CA", "STANDIN_PORT", false},
        {"a certificate for another name", "STANDIN_CA", "OTHER_NAME_PORT", false},
    };
    for (const Case& each : cases) {
        HttpsSettings settings{.extra_ca_file = from_environment(each.ca_variable.c_str()),
                               .connect_timeout = std::chrono::seconds(10),
                               .stall_timeout = std::chrono::seconds(10)};
        HttpsRequest request(settings, DIRECTORY_BODY_CAP);
        request.prepare("https://localhost:" + from_environment(each.port_variable.c_str()) +
                        "/speedtest-config.php");
        const CURLcode result = request.perform();
        EXPECT_EQ(result == CURLE_OK, each.trusted) << each.what << ": " << request.failure(result);
        if (each.trusted) {
            EXPECT_EQ(request.failure(result), "") << each.what;
            EXPECT_FALSE(request.body().empty()) << each.what;
        }
    }
}

}  // namespace
}  // namespace site_assessment
