/*
 * Turns the raw text of a server directory into flat records and ranks them by distance. The JSON
 * and XML list parsers yield the same ServerRecord shape, and parse_config_xml supplies the
 * position and ignored ids that nearest_first applies to either list. A document that is malformed
 * as a whole throws DirectoryFormatError, while an unusable coordinate or host inside a record
 * merely counts as absent. No state is kept between calls.
 */
#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

#include <expat.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

namespace site_assessment {

namespace {

constexpr double EARTH_RADIUS_KM = 6371.0;
constexpr double PI = 3.14159265358979323846;
constexpr std::string_view LATENCY_REPLY_PREFIX = "test=test";
// XML_Parse takes its length as an int, so the text goes in pieces of at most 1 MiB and the cast
// cannot overflow.
constexpr std::size_t XML_CHUNK_BYTES = 1 << 20;

using ElementHandler = std::function<void(std::string_view name, const XML_Char** attributes)>;

// Expat is a C library and hands back only an untyped pointer, which must be the address of the
// ElementHandler that walk_xml registered.
void on_xml_element(void* user_data, const XML_Char* name, const XML_Char** attributes) {
    (*static_cast<ElementHandler*>(user_data))(name, attributes);
}

// Calls on_element for every start tag; throws DirectoryFormatError on bad XML.
void walk_xml(std::string_view text, ElementHandler on_element) {
    struct ParserDeleter {
        void operator()(XML_Parser parser) const noexcept { XML_ParserFree(parser); }
    };
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, ParserDeleter> parser(
        XML_ParserCreate(nullptr));
    if (!parser) {
        throw DirectoryFormatError("the XML parser could not start");
    }
    XML_SetUserData(parser.get(), &on_element);
    XML_SetStartElementHandler(parser.get(), &on_xml_element);
    // The body runs at least once, so empty text still reaches Expat as a final piece and is
    // reported as an error. A text of 2.5 MiB takes three calls, with only the third marked last.
    do {
        const std::size_t length = std::min(text.size(), XML_CHUNK_BYTES);
        const bool last = length == text.size();
        if (XML_Parse(parser.get(), text.data(), static_cast<int>(length), last ? 1 : 0) !=
            XML_STATUS_OK) {
            throw DirectoryFormatError(
                std::string("not valid XML (") + XML_ErrorString(XML_GetErrorCode(parser.get())) +
                " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ")");
        }
        text.remove_prefix(length);
    } while (!text.empty());
}

ServerRecord attributes_of(const XML_Char** attributes) {
    ServerRecord record;
    // Expat passes names and values alternately in one null-terminated array, hence the step of
    // two.
    for (std::size_t i = 0; attributes[i] != nullptr && attributes[i + 1] != nullptr; i += 2) {
        record[attributes[i]] = attributes[i + 1];
    }
    return record;
}

// The whole text must be a number within plus or minus limit: "52.5" gives 52.5, while "52.5N", "
// 52.5", an empty text or a latitude of "91" gives none.
std::optional<double> parse_coordinate(const ServerRecord& record, const std::string& key,
                                       double limit) {
    const auto found = record.find(key);
    if (found == record.end()) {
        return std::nullopt;
    }
    const std::string& text = found->second;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars also accepts "nan" and "inf". A NaN would slip past the limit, as comparing it is
    // false, and would later break the ordering by distance.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) ||
        std::fabs(value) > limit) {
        return std::nullopt;
    }
    return value;
}

std::optional<double> latitude(const ServerRecord& record) {
    return parse_coordinate(record, "lat", 90.0);
}
std::optional<double> longitude(const ServerRecord& record) {
    return parse_coordinate(record, "lon", 180.0);
}

// Empty pieces are dropped, so " 12, 34,," gives "12" and "34".
std::vector<std::string> split_ids(std::string_view text) {
    std::vector<std::string> ids;
    while (!text.empty()) {
        const auto comma = text.find(',');
        std::string_view id = text.substr(0, comma);
        while (!id.empty() && id.front() == ' ') id.remove_prefix(1);
        while (!id.empty() && id.back() == ' ') id.remove_suffix(1);
        if (!id.empty()) {
            ids.emplace_back(id);
        }
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return ids;
}

bool is_host_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-';
}

bool is_ipv6_char(char c) {
    return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || (c >= '0' && c <= '9') || c == ':' ||
           c == '.';
}

// The length limit refuses zero-padded forms such as "000443", which would otherwise parse as 443.
// A sign or trailing text fails too.
bool is_port(std::string_view text) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && text.size() <= 5 &&
           port >= 1 && port <= 65535;
}

}  // namespace

std::vector<ServerRecord> parse_server_directory_json(std::string_view text) {
    // With exceptions off, a syntax error comes back as a discarded value, which lets the caller
    // see DirectoryFormatError like every other format problem here.
    const auto document =
        nlohmann::json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (document.is_discarded()) {
        throw DirectoryFormatError("not valid JSON");
    }
    if (!document.is_array()) {
        throw DirectoryFormatError("not a JSON array");
    }
    std::vector<ServerRecord> servers;
    for (const auto& element : document) {
        if (!element.is_object()) {
            continue;
        }
        // Nulls, arrays and nested objects are left out of the record. A numeric id of 1234
        // becomes "1234", so it can match the textual ids of the config.
        ServerRecord record;
        for (const auto& [key, value] : element.items()) {
            if (value.is_string()) {
                record[key] = value.get<std::string>();
            } else if (value.is_boolean()) {
                record[key] = value.get<bool>() ? "1" : "0";
            } else if (value.is_number()) {
                record[key] = value.dump();
            }
        }
        servers.push_back(std::move(record));
    }
    return servers;
}

std::vector<ServerRecord> parse_server_directory_xml(std::string_view text) {
    std::vector<ServerRecord> servers;
    walk_xml(text, [&](std::string_view name, const XML_Char** attributes) {
        if (name == "server") {
            servers.push_back(attributes_of(attributes));
        }
    });
    return servers;
}

// The <settings> element is required because other well-formed XML would otherwise pass as a
// config without position or ignored ids. A missing or invalid coordinate is no error; it stays
// empty and nearest_first then skips the sorting.
DirectoryConfig parse_config_xml(std::string_view text) {
    DirectoryConfig config;
    bool has_settings = false;
    walk_xml(text, [&](std::string_view name, const XML_Char** attributes) {
        if (name == "settings") {
            has_settings = true;
        } else if (name == "client") {
            const ServerRecord client = attributes_of(attributes);
            config.lat = latitude(client);
            config.lon = longitude(client);
        } else if (name == "server-config") {
            const ServerRecord server_config = attributes_of(attributes);
            const auto ids = server_config.find("ignoreids");
            if (ids != server_config.end()) {
                config.ignore_ids = split_ids(ids->second);
            }
        }
    });
    if (!has_settings) {
        throw DirectoryFormatError("no <settings> element");
    }
    return config;
}

bool is_latency_reply(std::string_view body) {
    // substr stops at the end of a short body, so "test" simply compares unequal.
    return body.substr(0, LATENCY_REPLY_PREFIX.size()) == LATENCY_REPLY_PREFIX;
}

std::optional<std::string> server_host(const ServerRecord& record) {
    const auto found = record.find("host");
    if (found == record.end()) {
        return std::nullopt;
    }
    const std::string_view host = found->second;
    // The last colon separates the port, since an IPv6 address has colons of its own: "[::1]:8080"
    // splits into "[::1]" and "8080". Without brackets, "::1:8080" fails on the colons left in the
    // name.
    const auto colon = host.rfind(':');
    if (colon == std::string_view::npos || colon == 0 || !is_port(host.substr(colon + 1))) {
        return std::nullopt;
    }
    const std::string_view name = host.substr(0, colon);
    const bool bracketed = name.size() > 2 && name.front() == '[' && name.back() == ']';
    // The name is not empty here, as a colon at position 0 was refused above, so front() is valid.
    // Characters such as '/', '@' and '?' fail the check.
    const bool valid = bracketed ? std::all_of(name.begin() + 1, name.end() - 1, is_ipv6_char)
                                 : std::all_of(name.begin(), name.end(), is_host_name_char) &&
                                       name.front() != '-' && name.front() != '.';
    return valid ? std::optional<std::string>(found->second) : std::nullopt;
}

// Haversine formula, with arguments in degrees. One degree of latitude along a meridian gives
// about 111.2 km.
double great_circle_km(double lat1, double lon1, double lat2, double lon2) {
    const auto radians = [](double degrees) { return degrees * PI / 180.0; };
    const double dlat = radians(lat2 - lat1);
    const double dlon = radians(lon2 - lon1);
    const double a =
        std::sin(dlat / 2) * std::sin(dlat / 2) +
        std::cos(radians(lat1)) * std::cos(radians(lat2)) * std::sin(dlon / 2) * std::sin(dlon / 2);
    // Rounding can lift the root slightly above 1 for opposite points of the globe, where asin
    // would return NaN.
    return 2 * EARTH_RADIUS_KM * std::asin(std::min(1.0, std::sqrt(a)));
}

std::vector<ServerRecord> nearest_first(std::vector<ServerRecord> servers,
                                        const DirectoryConfig& config) {
    // A record without an id cannot be matched and stays.
    std::erase_if(servers, [&](const ServerRecord& record) {
        const auto id = record.find("id");
        return id != record.end() && std::find(config.ignore_ids.begin(), config.ignore_ids.end(),
                                               id->second) != config.ignore_ids.end();
    });
    if (!config.lat || !config.lon) {
        return servers;
    }
    const auto distance = [&](const ServerRecord& record) {
        const auto lat = latitude(record);
        const auto lon = longitude(record);
        // Infinity puts records without a valid position last and, unlike NaN, keeps the
        // comparison a valid ordering.
        return lat && lon ? great_circle_km(*config.lat, *config.lon, *lat, *lon) : HUGE_VAL;
    };
    // Each distance is computed once and kept beside its record, so the sort does not parse
    // coordinates again at every comparison.
    std::vector<std::pair<double, ServerRecord>> keyed;
    keyed.reserve(servers.size());
    for (auto& record : servers) {
        const double km = distance(record);
        // The XML list gives none; the server list a person reads shows it.
        if (std::isfinite(km)) {
            // An existing "distance" is left alone, and the order never depends on it. A computed
            // 12.6 km is stored as "13".
            record.try_emplace("distance", std::to_string(std::lround(km)));
        }
        keyed.emplace_back(km, std::move(record));
    }
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& left, const auto& right) { return left.first < right.first; });
    servers.clear();
    for (auto& [ignored, record] : keyed) {
        servers.push_back(std::move(record));
    }
    return servers;
}

}  // namespace site_assessment
