/*
 * Parses what the edge reports about its place and its own working time, and shapes the place into
 * a server record. Place texts pass through edge_text, which first turns controls into spaces and
 * then trims, so running it twice changes nothing. A Server-Timing value is walked by a reader
 * with a single position that only moves forward: after each metric_name the caller must drain
 * parameter until nullopt, before it asks at_end again. Input that cannot be read ends as nullopt
 * or an empty text, not as a parse exception.
 */
#include "speedtest/cloudflare/cloudflare_metadata.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>

namespace site_assessment {

namespace {

constexpr std::array<std::string_view, 2> REQUEST_DURATION_METRICS = {"cfRequestDuration",
                                                                      "cfReqDur"};
constexpr std::string_view DURATION_PARAMETER = "dur";
constexpr std::string_view SPACE = " \t";

// Blank text returns early because substr would throw on a start of npos. For "  FRA " first is 2
// and the last kept index 4, so the length is 4 - 2 + 1 = 3.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(SPACE);
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(SPACE) - first + 1));
}

// C0 controls, DEL and, written in UTF-8, the C1 controls (U+0080 to U+009F):
// each becomes a space, so words stay apart.
std::string controls_as_spaces(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // The mask keeps the top three bits, so 0x80 to 0x9F match while 0xA0, the second byte of
        // a no-break space, does not. A 0xC2 that ends the text has no partner and is copied as it
        // is.
        const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                        (static_cast<unsigned char>(text[i + 1]) & 0xE0) == 0x80;
        if (byte < 0x20 || byte == 0x7F || c1) {
            result += ' ';
            // Steps over the second byte of a C1 pair too, so two bytes become one space.
            i += c1 ? 1 : 0;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Reads a Server-Timing header value from left to right: metrics separated by
// commas, each a name with ";name=value" parameters, values plain or quoted.
class ServerTimingReader {
  public:
    explicit ServerTimingReader(std::string_view text) : text_(text) {}

    // Blanks after the last metric count as the end, so the check itself may move the reader.
    bool at_end() {
        skip_space();
        return pos_ >= text_.size();
    }

    // The next metric's name; leaves the reader at its parameters.
    std::string_view metric_name() {
        // The name is empty for an entry such as the gap in ",,". The parameter call that follows
        // still passes the comma, so the caller's loop moves on.
        skip_space();
        return token();
    }

    // The next parameter of the current metric, or nullopt at its end (the
    // reader then stands at the next metric).
    std::optional<std::pair<std::string_view, std::string>> parameter() {
        skip_space();
        if (pos_ >= text_.size() || text_[pos_] == ',') {
            step_over_one();
            return std::nullopt;
        }
        // A stray character after a name or value gives up the rest of that metric: in "a b;dur=5,
        // c" the dur is dropped and reading resumes at c.
        if (text_[pos_] != ';') {
            skip_to_next_metric();
            return std::nullopt;
        }
        ++pos_;
        skip_space();
        const std::string_view name = token();
        skip_space();
        std::string value;
        // A parameter without "=" is still returned, with an empty value. The name is a view into
        // the header text, but the value is an owned string because unescaping can change it.
        if (pos_ < text_.size() && text_[pos_] == '=') {
            ++pos_;
            skip_space();
            value = pos_ < text_.size() && text_[pos_] == '"' ? quoted() : std::string(token());
        }
        return std::pair{name, value};
    }

  private:
    void skip_space() {
        while (pos_ < text_.size() && SPACE.find(text_[pos_]) != std::string_view::npos) {
            ++pos_;
        }
    }

    std::string_view token() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() &&
               std::string_view(",;=\" \t").find(text_[pos_]) == std::string_view::npos) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

    // A quoted string; a backslash takes the next character as it is.
    std::string quoted() {
        std::string value;
        ++pos_;
        while (pos_ < text_.size() && text_[pos_] != '"') {
            // A backslash that is the last character has nothing to escape and is kept.
            if (text_[pos_] == '\\' && pos_ + 1 < text_.size()) {
                ++pos_;
            }
            value += text_[pos_++];
        }
        step_over_one();  // the closing quote, if any
        return value;
    }

    // Skips what we cannot read, quoted commas included.
    void skip_to_next_metric() {
        while (pos_ < text_.size() && text_[pos_] != ',') {
            // Called only to move past the closing quote, so the comma in "a,b" does not end the
            // metric.
            if (text_[pos_] == '"') {
                quoted();
            } else {
                ++pos_;
            }
        }
        step_over_one();
    }

    // Clamped to the size: token passes pos_ to substr, which throws on a start beyond the end.
    void step_over_one() { pos_ = std::min(pos_ + 1, text_.size()); }

    std::string_view text_;
    std::size_t pos_ = 0;
};

// The whole text must be the number: "12.3ms" stops from_chars before the end and is refused.
// from_chars also reads "inf" and "nan", hence the finite check.
std::optional<double> non_negative_number(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value) || value < 0) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

std::string edge_text(std::string_view text) {
    std::string kept = trimmed(controls_as_spaces(text));
    return kept.find_first_not_of(" -") == std::string::npos ? std::string() : kept;
}

void EdgeLocation::complete_from(const EdgeLocation& other) {
    // Each field is filled on its own, so the result may mix both sources, but a known field is
    // not overwritten.
    for (auto [mine, theirs] : {std::pair{&colo, &other.colo}, std::pair{&city, &other.city},
                                std::pair{&country, &other.country}}) {
        if (mine->empty()) {
            *mine = *theirs;
        }
    }
}

std::optional<EdgeLocation> parse_edge_meta_json(std::string_view body) {
    // With exceptions off, malformed JSON gives a discarded value. That is no object either, so
    // one check covers both cases.
    const auto document = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (!document.is_object()) {
        return std::nullopt;
    }
    const auto text = [&](const char* key) {
        const auto found = document.find(key);
        // The type is tested first because get_ref throws when the value is not a string.
        return found != document.end() && found->is_string()
                   ? edge_text(found->get_ref<const std::string&>())
                   : std::string();
    };
    return EdgeLocation{text("colo"), text("city"), text("country")};
}

// The first readable duration in header order wins, whichever metric name it has. A bad one does
// not end the search: "cfReqDur;dur=x, cfRequestDuration;dur=12.3" gives 12.3.
std::optional<double> edge_request_duration_ms(std::string_view server_timing) {
    ServerTimingReader reader(server_timing);
    while (!reader.at_end()) {
        const std::string_view name = reader.metric_name();
        const bool wanted =
            std::find(REQUEST_DURATION_METRICS.begin(), REQUEST_DURATION_METRICS.end(), name) !=
            REQUEST_DURATION_METRICS.end();
        // Runs for unwanted metrics as well, since reading their parameters is what brings the
        // reader to the next name.
        while (const auto parameter = reader.parameter()) {
            if (wanted && parameter->first == DURATION_PARAMETER) {
                if (const auto duration = non_negative_number(parameter->second)) {
                    return duration;
                }
            }
        }
    }
    return std::nullopt;
}

ServerRecord edge_server_record(const EdgeLocation& location) {
    // Cleaned here again because a location can also be filled straight from response headers,
    // without edge_text.
    const std::string city = edge_text(location.city);
    const std::string colo = edge_text(location.colo);
    const std::string country = edge_text(location.country);
    ServerRecord record{{"sponsor", CLOUDFLARE_NAME}};
    const std::string& name = city.empty() ? colo : city;
    // Unknown fields are left out of the record rather than stored empty. City "-" with colo "FRA"
    // gives both name and colo "FRA".
    if (!name.empty()) {
        record["name"] = name;
    }
    if (!country.empty()) {
        record["country"] = country;
    }
    if (!colo.empty()) {
        record["colo"] = colo;
    }
    return record;
}

}  // namespace site_assessment
