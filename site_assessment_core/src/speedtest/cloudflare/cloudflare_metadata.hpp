#pragma once

// Parsers of what Cloudflare's edge says about itself: where it stands and
// how long it spent on a request. They take outside bytes, so each stands
// alone and never trusts its input; every field may be missing.

#include <optional>
#include <string>
#include <string_view>

#include "speedtest/measurement/speed_results.hpp"

namespace site_assessment {

inline constexpr const char* CLOUDFLARE_NAME = "Cloudflare";

// Where the edge that answers us stands. Empty texts are unknown.
struct EdgeLocation {
    std::string colo;     // airport code of the location, e.g. "FRA"
    std::string city;     // e.g. "Frankfurt am Main"
    std::string country;  // code or name, e.g. "DE"

    // Fills what is still unknown from other.
    void complete_from(const EdgeLocation& other);

    friend bool operator==(const EdgeLocation&, const EdgeLocation&) = default;
};

// A place name or code as the edge gives it, in the form we keep: every
// control character becomes a space, the ends are trimmed, and a text of only
// spaces and dashes names nothing, so it becomes empty.
std::string edge_text(std::string_view text);

// The "colo", "city" and "country" strings of /meta's JSON object, each made
// an edge_text; other fields and other types are ignored. nullopt when the body is not a
// JSON object.
std::optional<EdgeLocation> parse_edge_meta_json(std::string_view body);

// The edge's own time for a request, in milliseconds, from a Server-Timing
// header value ("cfRequestDuration;dur=12.3", or the older name cfReqDur).
// nullopt without such a metric or without a finite, non-negative dur.
std::optional<double> edge_request_duration_ms(std::string_view server_timing);

// The record the server label is made from: sponsor "Cloudflare", name the
// city or else the colo code, country when known. Fields are taken as
// edge_text makes them, so a city of "-" leaves the name to the colo code.
ServerRecord edge_server_record(const EdgeLocation& location);

}  // namespace site_assessment
