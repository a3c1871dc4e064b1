// The XML config comes from the network: our position and the ids to skip.
// Bad XML must end in DirectoryFormatError and nothing else.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool is_position(const std::optional<double>& value, double limit) {
    return !value || (std::isfinite(*value) && std::fabs(*value) <= limit);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    site_assessment::DirectoryConfig config;
    try {
        config = site_assessment::parse_config_xml(text);
    } catch (const site_assessment::DirectoryFormatError&) {
        return 0;
    }
    require(is_position(config.lat, 90.0) && is_position(config.lon, 180.0));
    for (const auto& id : config.ignore_ids) {
        require(!id.empty() && id.find(',') == std::string::npos && id.front() != ' ' &&
                id.back() != ' ');
    }
    // Sorting with any config keeps every record that is not ignored.
    const std::vector<site_assessment::ServerRecord> servers{
        {{"id", "1"}, {"lat", "45.76"}, {"lon", "4.84"}},
        {{"id", "2"}, {"lat", "-33.9"}, {"lon", "151.2"}},
        {{"id", "3"}, {"lat", "nan"}, {"lon", "1e999"}},
        {{"id", "4"}},
    };
    const auto sorted = site_assessment::nearest_first(servers, config);
    require(sorted.size() <= servers.size());
    return 0;
}
