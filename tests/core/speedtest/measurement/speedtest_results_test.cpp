/*
 * Checks how a server record and an upload rate become the texts shown in the results. Both tests
 * are plain tables and need no server. The camera test runs each rate through the text and the
 * number functions, so the two cannot drift apart.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/measurement/speed_results.hpp"

namespace site_assessment {
namespace {

TEST(ServerLabel, Table) {
    struct Case {
        ServerRecord record;
        const char* label;
    };
    // Missing keys get default words, empty ones do not. Spaces and dashes are trimmed from the
    // joined sponsor and name before the country is added.
    const Case cases[] = {
        {{{"sponsor", "ACME"}, {"name", "Lyon"}, {"country", "FR"}}, "ACME - Lyon, FR"},
        {{{"sponsor", ""}, {"name", "Lyon"}}, "Lyon"},
        {{{"sponsor", "ACME"}, {"name", ""}, {"country", "FR"}}, "ACME, FR"},
        {{{"sponsor", "-ACME-"}, {"name", "Lyon-"}, {"country", ""}}, "ACME- - Lyon"},
        {{{"sponsor", ""}, {"name", ""}, {"country", "FR"}}, ", FR"},
        {{}, "Public server - Unknown"},
        {{{"sponsor", " - "}, {"name", "- -"}}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_label(c.record), c.label);
    }
}

TEST(CameraCapacity, TextsAndCountsAgree) {
    struct Case {
        double upload_mbps;
        const char* cloud;
        const char* edge;
        double cloud_count;
        double edge_count;
    };
    // Cloud is a third of the rate, and halves round to the even number: 7.5 gives 2.5 and so 2.
    const Case cases[] = {
        {0.0, "0", "0", 0, 0},           {1.5, "0", "2", 0, 2},  {2.5, "1", "2", 1, 2},
        {4.5, "2", "4", 2, 4},           {7.5, "2", "8", 2, 8},  {100.0, "33", "100", 33, 100},
        {950.3, "317", "950", 317, 950}, {-5.0, "0", "0", 0, 0}, {1.46, "0", "1", 0, 1},
        {std::nan(""), "0", "0", 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upload_mbps);
        EXPECT_EQ(camera_capacity_text(c.upload_mbps), (CameraCapacity{c.cloud, c.edge}));
        EXPECT_EQ(camera_counts(c.upload_mbps), (CameraCounts{c.cloud_count, c.edge_count}));
    }
}

}  // namespace
}  // namespace site_assessment
