#pragma once

// Parsers of what the speed-test network sends us. They take outside bytes,
// so each stands alone and never trusts its input.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "speedtest/measurement/speed_results.hpp"

namespace site_assessment {

// A body that is not what its endpoint should send; what() says how.
class DirectoryFormatError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Where the network places us and which servers it tells us to skip.
struct DirectoryConfig {
    std::optional<double> lat;
    std::optional<double> lon;
    std::vector<std::string> ignore_ids;
};

// The JSON server list: an array of objects. Every string, number or boolean
// field becomes text ("1"/"0" for booleans); other elements are skipped.
std::vector<ServerRecord> parse_server_directory_json(std::string_view text);

// The XML server list: every <server> element with its attributes.
std::vector<ServerRecord> parse_server_directory_xml(std::string_view text);

// The XML config: <client lat lon> and <server-config ignoreids>.
DirectoryConfig parse_config_xml(std::string_view text);

// A latency probe's reply body counts when it begins "test=test".
bool is_latency_reply(std::string_view body);

// The record's "host" when it is a plain "hostname:port" (or "[v6]:port"),
// so that it cannot change what URL we build from it.
std::optional<std::string> server_host(const ServerRecord& record);

// Great-circle distance in kilometres on a sphere of radius 6371 km.
double great_circle_km(double lat1, double lon1, double lat2, double lon2);

// Drops ignored ids and sorts by distance from the config's position (stable;
// records without a valid position go last), which a record without a
// "distance" then carries, in whole km. Without a position, order is kept.
std::vector<ServerRecord> nearest_first(std::vector<ServerRecord> servers,
                                        const DirectoryConfig& config);

}  // namespace site_assessment
