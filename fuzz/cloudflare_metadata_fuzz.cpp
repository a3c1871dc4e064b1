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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    const auto duration = site_assessment::edge_request_duration_ms(text);
    require(!duration || (std::isfinite(*duration) && *duration >= 0));

    if (const auto location = site_assessment::parse_edge_meta_json(text)) {
        require(trimmed(location->colo) && trimmed(location->city) && trimmed(location->country));
        const std::string label =
            site_assessment::server_label(site_assessment::edge_server_record(*location));
        require(label.starts_with("Cloudflare - "));
    }
    return 0;
}
