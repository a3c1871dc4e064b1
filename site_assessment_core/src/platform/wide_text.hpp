#pragma once

#include <string>

namespace site_assessment {

// Between the UTF-8 of our strings and the UTF-16 of Windows' wide API.
// Text that is not valid UTF-8 throws std::invalid_argument.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);

}  // namespace site_assessment
