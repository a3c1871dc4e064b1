// Which upload bytes count, from how each request ended.
#include "speedtest/measurement/upload_acceptance.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace site_assessment {
namespace {

using Answer = UploadAcceptance::Answer;

TEST(UploadAcceptance, WhichEndingsFailThePhaseOrDiscountTheRunningRequests) {
    struct Case {
        const char* name;
        std::vector<std::pair<Answer, std::uint64_t>> ended;
        bool none_accepted;
        std::uint64_t taken_off;
        // Of two connections, whether the requests still running stand.
        bool running_stand = true;
    };
    const Case cases[] = {
        {"nothing ended yet (a slow link)", {}, false, 0},
        {"accepted", {{Answer::accepted, 100}}, false, 0},
        {"refused after the body", {{Answer::refused, 100}, {Answer::refused, 50}}, true, 150},
        {"refused once, accepted once",
         {{Answer::refused, 100}, {Answer::accepted, 70}},
         false,
         100},
        // One connection lost on a slow link, before any 25 MB body could finish.
        {"ended without an answer", {{Answer::none, 40}}, false, 40},
        {"no answer, then a refusal", {{Answer::none, 40}, {Answer::refused, 10}}, true, 50},
        // Every upload reset: as many lost as there are connections.
        {"two without an answer", {{Answer::none, 40}, {Answer::none, 30}}, false, 70, false},
        {"two without an answer, one accepted",
         {{Answer::none, 40}, {Answer::none, 30}, {Answer::accepted, 90}},
         false,
         70},
    };
    for (const auto& c : cases) {
        UploadAcceptance acceptance;
        for (const auto& [answer, bytes] : c.ended) {
            acceptance.request_ended(answer, bytes);
        }
        EXPECT_EQ(acceptance.none_accepted(), c.none_accepted) << c.name;
        EXPECT_EQ(acceptance.refused_bytes(), c.taken_off) << c.name;
        EXPECT_EQ(!acceptance.running_requests_unproven(2), c.running_stand) << c.name;
    }
}

}  // namespace
}  // namespace site_assessment
