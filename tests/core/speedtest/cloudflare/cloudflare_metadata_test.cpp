// What Cloudflare's edge says about itself, read from its headers and /meta.
#include "speedtest/cloudflare/cloudflare_metadata.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace site_assessment {
namespace {

// The header is a list of metrics split at commas, each with parameters split at semicolons. The
// result is the first usable dur under one of the two known names: "cfRequestDuration;dur=abc,
// cfReqDur;dur=2" gives 2, since a bad value only rules out its own metric. Names are
// case-sensitive, and the value must be a finite number, not negative, with nothing after it.
TEST(EdgeRequestDuration, Table) {
    struct Case {
        std::string header;
        // Empty when the header gives no usable duration, which is not the same as a duration of
        // 0.
        std::optional<double> ms;
    };
    const Case cases[] = {
        {"cfRequestDuration;dur=12.5", 12.5},
        {"cfReqDur;dur=3", 3.0},
        {" cfRequestDuration ; dur = 4 ", 4.0},
        {"cfRequestDuration;desc=edge;dur=\"7.5\"", 7.5},
        // Other metrics first, one with a comma inside its quoted description.
        {"cfL4;desc=\"?proto=TCP&rtt=1,2\", cfRequestDuration;dur=0.25", 0.25},
        {"cfRequestDuration;dur=abc, cfReqDur;dur=2", 2.0},
        {"", std::nullopt},
        {"cfRequestDuration", std::nullopt},
        {"cfRequestDuration;dur", std::nullopt},
        {"cfRequestDuration;dur=", std::nullopt},
        {"other;dur=5", std::nullopt},
        {"cfrequestduration;dur=5", std::nullopt},
        {"cfRequestDuration;dur=-1", std::nullopt},
        {"cfRequestDuration;dur=nan", std::nullopt},
        {"cfRequestDuration;dur=inf", std::nullopt},
        {"cfRequestDuration;dur=1e999", std::nullopt},
        {"cfRequestDuration;dur=12ms", std::nullopt},
        // An unclosed quote swallows the rest.
        {"cfL4;desc=\"abc, cfRequestDuration;dur=1", std::nullopt},
        {";;,,=\"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(edge_request_duration_ms(c.header), c.ms) << c.header;
    }
}

// Only a body that is not a JSON object gives no location. An object always gives one, with each
// missing or wrongly typed field left empty, so a city of 5 does not cost the valid colo code
// beside it.
TEST(ParseEdgeMetaJson, Table) {
    struct Case {
        std::string body;
        std::optional<EdgeLocation> location;
    };
    const Case cases[] = {
        {R"({"clientIp":"192.0.2.1","asn":64500,"colo":"FRA","city":"Frankfurt am Main","country":"DE",
             "latitude":"50.11","longitude":"8.68"})",
         EdgeLocation{"FRA", "Frankfurt am Main", "DE"}},
        {R"({"colo":" FRA ","city":"\tFrankfurt am Main "})",
         EdgeLocation{"FRA", "Frankfurt am Main", ""}},
        {R"({"colo":"FRA","city":5,"country":null})", EdgeLocation{"FRA", "", ""}},
        // Only spaces and dashes name nothing.
        {R"({"n":0,"city":"-"})", EdgeLocation{}},
        {R"({"colo":"AMS","city":" - -\t","country":"-"})", EdgeLocation{"AMS", "", ""}},
        {R"({"city":"Frankfurt-am-Main","country":"- DE -"})",
         EdgeLocation{"", "Frankfurt-am-Main", "- DE -"}},
        // Control characters, C1 ones too, become spaces.
        {R"({"colo":"\u0000FRA\u001b","city":"Frankfurt\nam\u007fMain","country":"\u0085DE"})",
         EdgeLocation{"FRA", "Frankfurt am Main", "DE"}},
        {R"({"city":"\u0007-\u009f"})", EdgeLocation{}},
        {R"({"city":"Zürich\u0085"})", EdgeLocation{"", "Zürich", ""}},
        {R"({"colo":["FRA"],"city":{"name":"x"},"country":true})", EdgeLocation{}},
        {"{}", EdgeLocation{}},
        {"<html>not json</html>", std::nullopt},
        {R"(["FRA"])", std::nullopt},
        {R"("FRA")", std::nullopt},
        {R"({"colo":"FRA")", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_edge_meta_json(c.body), c.location) << c.body;
    }
}

TEST(EdgeServerRecord, LabelFollowsTheServerLabelRules) {
    struct Case {
        EdgeLocation location;
        const char* label;
    };
    // The city wins, the colo code replaces a city that names nothing, and "Unknown" stands in for
    // both; the country follows in each case if there is one. Locations built by hand are cleaned
    // as well. The octal escape ends after three digits, so the "d" in "Amster\001dam" stays a
    // letter.
    const Case cases[] = {
        {{"FRA", "Frankfurt am Main", "DE"}, "Cloudflare - Frankfurt am Main, DE"},
        {{"FRA", "", "DE"}, "Cloudflare - FRA, DE"},
        {{"", "Frankfurt am Main", ""}, "Cloudflare - Frankfurt am Main"},
        {{"FRA", "", ""}, "Cloudflare - FRA"},
        {{"AMS", "-", ""}, "Cloudflare - AMS"},
        {{"AMS", " - - ", "NL"}, "Cloudflare - AMS, NL"},
        {{"-", "-", "-"}, "Cloudflare - Unknown"},
        {{"AMS", "Amster\001dam", "NL\n"}, "Cloudflare - Amster dam, NL"},
        {{"", "", "DE"}, "Cloudflare - Unknown, DE"},
        {{}, "Cloudflare - Unknown"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_label(edge_server_record(c.location)), c.label);
    }
}

TEST(EdgeLocation, CompletesOnlyWhatIsUnknown) {
    EdgeLocation from_headers{"FRA", "", "DE"};
    // Each field is decided on its own: FRA and DE stay although the other location differs, and
    // only the empty city is filled in.
    from_headers.complete_from(EdgeLocation{"AMS", "Frankfurt am Main", "NL"});
    EXPECT_EQ(from_headers, (EdgeLocation{"FRA", "Frankfurt am Main", "DE"}));
}

}  // namespace
}  // namespace site_assessment
