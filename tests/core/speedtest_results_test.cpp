/*
 * Checks two text helpers of the speed test against tables: the label built from a server record
 * and the camera counts derived from an upload rate.
 */
#include <gtest/gtest.h>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/speed_results.hpp"

namespace site_assessment {
namespace {

TEST(ServerLabel, Table) {
    struct Case {
        ServerRecord record;
        const char* label;
    };
    // An absent key and an empty value differ: no keys at all give the two defaults, while an
    // empty sponsor or name drops out. Dashes and spaces go from the ends of the whole label, not
    // from its middle.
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

TEST(CameraCapacity, Table) {
    struct Case {
        double upload_mbps;
        const char* cloud;
        const char* edge;
    };
    // Edge is the rate rounded, cloud a third of it rounded, ties to even: 7.5 gives 8, and 7.5 /
    // 3 = 2.5 gives 2. A negative rate counts as 0.
    const Case cases[] = {
        {0.0, "0", "0"},     {1.5, "0", "2"},         {2.5, "1", "2"},
        {4.5, "2", "4"},     {7.5, "2", "8"},         {100.0, "33", "100"},
        {950.3, "317", "950"}, {-5.0, "0", "0"},      {1.46, "0", "1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(camera_capacity_text(c.upload_mbps), (CameraCapacity{c.cloud, c.edge}))
            << c.upload_mbps;
    }
}

}  // namespace
}  // namespace site_assessment
