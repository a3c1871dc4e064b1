#pragma once

#include <string>

namespace site_assessment {

// Windows' own description of an error code (GetLastError, WSAGetLastError),
// in English where the system has it, without the line break it ends with.
std::string system_error_text(unsigned long code);

}  // namespace site_assessment
