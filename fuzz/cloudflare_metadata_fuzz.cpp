// What Cloudflare's edge says about itself comes from the network: the /meta
// document and the Server-Timing header. Neither parser may throw, and what
// they accept must be sound.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "speedtest/cloudflare/cloudflare_metadata.hpp"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool trimmed(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
                            text.back() != '\t');
}

// C0, DEL, or a C1 control written in UTF-8.
bool has_control_character(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F ||
            (byte == 0xC2 && i + 1 < text.size() &&
             static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9F)) {
            return true;
        }
    }
    return false;
}

// Trimmed and free of control characters, as a label or field may be shown.
bool clean(const std::string& text) { return trimmed(text) && !has_control_character(text); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto duration = site_assessment::edge_request_duration_ms(text);
    require(!duration || (std::isfinite(*duration) && *duration >= 0));

    if (const auto location = site_assessment::parse_edge_meta_json(text)) {
        require(clean(location->colo) && clean(location->city) && clean(location->country));
        const std::string label =
            site_assessment::server_label(site_assessment::edge_server_record(*location));
        require(label.starts_with("Cloudflare") && clean(label));
    }
    return 0;
}
