/*
 * Checks the steps that turn a downloaded speedtest.net server directory into an ordered list of
 * candidates, using literal inputs only. The JSON and XML parsers both yield ServerRecord maps of
 * text to text, so the later steps need not know which format a list came in. The parsed
 * configuration supplies the position and the ignored ids by which nearest_first orders and
 * filters those records. Malformed documents must raise DirectoryFormatError, while a missing or
 * odd single value merely leaves a field or optional empty.
 */
#include <gtest/gtest.h>

#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

namespace site_assessment {
namespace {

TEST(ParseServerDirectoryJson, KeepsFieldsAsTextAndSkipsOthers) {
    // Scalars become text: the number 12 turns into "12" and true into "1". The nested object and
    // the null lose their keys, and the array elements 7 and "text" yield no record, which leaves
    // two.
    const auto servers = parse_server_directory_json(
        R"([{"id":"12","name":"Paris","sponsor":"","distance":12,"lat":"48.8","https_functional":true,)"
        R"("nested":{"a":1},"none":null}, 7, "text", {"name":"Lyon","https_functional":0}])");
    // ASSERT rather than EXPECT, because the indexing below would run past the end of a shorter
    // vector.
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0], (ServerRecord{{"id", "12"},
                                        {"name", "Paris"},
                                        {"sponsor", ""},
                                        {"distance", "12"},
                                        {"lat", "48.8"},
                                        {"https_functional", "1"}}));
    EXPECT_EQ(servers[1], (ServerRecord{{"name", "Lyon"}, {"https_functional", "0"}}));
    EXPECT_TRUE(parse_server_directory_json("[]").empty());
}

TEST(ParseServerDirectoryJson, RejectsWhatIsNotAJsonArray) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"", "not valid JSON"},
        {"<html></html>", "not valid JSON"},
        {"[{\"id\":1}", "not valid JSON"},
        {"{\"servers\":[]}", "not a JSON array"},
        {"\"x\"", "not a JSON array"},
    };
    for (const auto& c : cases) {
        try {
            parse_server_directory_json(c.text);
            // Records the failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const DirectoryFormatError& error) {
            EXPECT_STREQ(error.what(), c.message) << c.text;
        }
    }
}

TEST(ParseServerDirectoryXml, ReadsEveryServerElement) {
    const auto servers = parse_server_directory_xml(
        "<?xml version=\"1.0\"?><settings><servers>"
        "<server id=\"1\" name=\"Foo &amp; Bar\" host=\"a.example:8080\"/>"
        "<server id=\"2\"></server></servers></settings>");
    ASSERT_EQ(servers.size(), 2u);
    EXPECT_EQ(servers[0],
              (ServerRecord{{"id", "1"}, {"name", "Foo & Bar"}, {"host", "a.example:8080"}}));
    // Attributes that are absent add no key, rather than an empty value.
    EXPECT_EQ(servers[1], (ServerRecord{{"id", "2"}}));
    EXPECT_THROW(parse_server_directory_xml("<settings><servers>"), DirectoryFormatError);
    EXPECT_THROW(parse_server_directory_xml(""), DirectoryFormatError);
    EXPECT_THROW(parse_server_directory_xml("[{\"id\":1}]"), DirectoryFormatError);
}

TEST(ParseConfigXml, ReadsPositionAndIgnoredIds) {
    // The id list has a space and an empty item on purpose: "3, 17,,42" must give three trimmed
    // ids.
    const auto config = parse_config_xml(
        "<settings><client ip=\"1.2.3.4\" lat=\"48.85\" lon=\"-2.5\"/>"
        "<server-config threadcount=\"4\" ignoreids=\"3, 17,,42\"/></settings>");
    EXPECT_EQ(config.lat, 48.85);
    EXPECT_EQ(config.lon, -2.5);
    EXPECT_EQ(config.ignore_ids, (std::vector<std::string>{"3", "17", "42"}));

    // 91 lies beyond the latitude limit of 90 and "east" is no number; both leave the optional
    // empty instead of throwing.
    const auto odd = parse_config_xml("<settings><client lat=\"91\" lon=\"east\"/></settings>");
    EXPECT_FALSE(odd.lat);
    EXPECT_FALSE(odd.lon);
    EXPECT_THROW(parse_config_xml("<other/>"), DirectoryFormatError);
}

TEST(ServerHost, AcceptsOnlyPlainHostAndPort) {
    struct Case {
        const char* host;
        bool usable;
    };
    // Ports must lie in 1 to 65535 and consist of digits alone, hence the cases 0, 65536 and +80.
    // An IPv6 address needs its brackets, with the port directly after them.
    const Case cases[] = {
        {"speed.example.net:8080", true},
        {"127.0.0.1:443", true},
        {"[2001:db8::1]:8080", true},
        {"speed.example.net", false},
        {"speed.example.net:0", false},
        {"speed.example.net:65536", false},
        {":8080", false},
        {"a/b:8080", false},
        {"user@host:8080", false},
        {"host:80/x", false},
        {"-host:8080", false},
        {"host :8080", false},
        {"host:+80", false},
        {"[::1]x:8080", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(server_host({{"host", c.host}}).has_value(), c.usable) << c.host;
    }
    EXPECT_FALSE(server_host({}));
}

TEST(NearestFirst, SortsByDistanceAndDropsIgnoredIds) {
    const std::vector<ServerRecord> servers = {
        {{"id", "tokyo"}, {"lat", "35.68"}, {"lon", "139.69"}},
        {{"id", "nowhere"}},
        {{"id", "lyon"}, {"lat", "45.76"}, {"lon", "4.84"}},
        {{"id", "paris"}, {"lat", "48.86"}, {"lon", "2.34"}},
        {{"id", "lille"}, {"lat", "50.63"}, {"lon", "3.06"}},
    };
    // Every record in the table needs an id, since at() throws without one.
    const auto ids = [](const std::vector<ServerRecord>& records) {
        std::vector<std::string> out;
        for (const auto& record : records) out.push_back(record.at("id"));
        return out;
    };
    // The position is in Paris, so the nearest record is the ignored one. Lille at roughly 200 km
    // then precedes Lyon at roughly 390 km, and the record without coordinates goes last.
    DirectoryConfig config{48.85, 2.35, {"paris"}};
    EXPECT_EQ(ids(nearest_first(servers, config)),
              (std::vector<std::string>{"lille", "lyon", "tokyo", "nowhere"}));
    // With half the position gone no distance can be computed: input order stays, but the ignored
    // id is still dropped.
    config.lat.reset();
    EXPECT_EQ(ids(nearest_first(servers, config)),
              (std::vector<std::string>{"tokyo", "nowhere", "lyon", "lille"}));
}

TEST(GreatCircle, KnownDistances) {
    EXPECT_NEAR(great_circle_km(48.8566, 2.3522, 51.5074, -0.1278), 343.5, 1.0);  // Paris - London
    // Opposite points on the equator are half a circumference apart: pi times a radius of 6371 km.
    EXPECT_NEAR(great_circle_km(0, 0, 0, 180), 20015.1, 1.0);
    EXPECT_EQ(great_circle_km(10, 20, 10, 20), 0.0);
}

// Only the beginning counts, so a trailing newline passes but a leading space does not.
TEST(LatencyReply, MustBeginWithTestEqualsTest) {
    EXPECT_TRUE(is_latency_reply("test=test"));
    EXPECT_TRUE(is_latency_reply("test=test\n"));
    EXPECT_FALSE(is_latency_reply("test=tes"));
    EXPECT_FALSE(is_latency_reply(" test=test"));
    EXPECT_FALSE(is_latency_reply(""));
}

}  // namespace
}  // namespace site_assessment
