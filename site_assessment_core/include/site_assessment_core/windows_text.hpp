#pragma once

#include <string>

namespace site_assessment {

// Windows only: what the report and the command line need of the system's
// text besides the engine.

// Between the UTF-8 of our strings and the UTF-16 of Windows' wide API.
// Text that is not valid UTF-8 throws std::invalid_argument.
std::wstring wide_from_utf8(const std::string& text);
std::string utf8_from_wide(const std::wstring& text);

// Windows' own description of an error code (GetLastError, WSAGetLastError),
// in English where the system has it, without the line break it ends with.
std::string system_error_text(unsigned long code);

}  // namespace site_assessment
