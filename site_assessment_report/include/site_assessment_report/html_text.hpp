#pragma once

#include <string>
#include <string_view>

namespace site_assessment::report {

// Text from outside (names, addresses, error descriptions) made safe for HTML
// and SVG content and attribute values: the markup characters become
// references, and control characters other than tab and line feed, which no
// page shows, become U+FFFD.
std::string html_escaped(std::string_view text);

}  // namespace site_assessment::report
