#include "site_assessment_core/environment_proxy.hpp"

#include <cstdlib>
#include <string>
#include <string_view>

namespace site_assessment {

namespace {

// "http://user:secret@proxy:3128" without "user:secret@".
std::string without_credentials(std::string url) {
    const auto scheme_end = url.find("://");
    const auto host_start = scheme_end == std::string::npos ? 0 : scheme_end + 3;
    const auto at = url.find('@', host_start);
    if (at != std::string::npos && url.find('/', host_start) > at) {
        url.erase(host_start, at + 1 - host_start);
    }
    return url;
}

}  // namespace

std::optional<EnvironmentProxy> environment_https_proxy() {
    for (const char* name : {"no_proxy", "NO_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && std::string_view(value) == "*") {
            return std::nullopt;
        }
    }
    for (const char* name : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return EnvironmentProxy{name, without_credentials(value)};
        }
    }
    return std::nullopt;
}

}  // namespace site_assessment
