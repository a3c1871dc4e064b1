#pragma once

// getaddrinfo and getnameinfo, from wherever the system declares them. Kept
// apart from sockets.hpp, so that fewer files see netdb.h's macros.

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <netdb.h>
#endif

#include <string>

namespace site_assessment {

// The text of a getaddrinfo or getnameinfo status; read right after the call.
std::string resolver_error_text(int status);

}  // namespace site_assessment
