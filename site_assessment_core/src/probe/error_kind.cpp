#include "probe/error_kind.hpp"

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace site_assessment {

namespace {

// The one place the words are written down; keep the table in docs/reference.md in step.
constexpr std::array<std::pair<ErrorKind, std::string_view>, 7> ERROR_KIND_WORDS{{
    {ErrorKind::resolver, "resolver"},
    {ErrorKind::noaddress, "noaddress"},
    {ErrorKind::timeout, "timeout"},
    {ErrorKind::refused, "refused"},
    {ErrorKind::reset, "reset"},
    {ErrorKind::unreachable, "unreachable"},
    {ErrorKind::system, "system"},
}};

}  // namespace

std::string_view error_kind_word(ErrorKind kind) {
    for (const auto& [each, word] : ERROR_KIND_WORDS) {
        if (each == kind) {
            return word;
        }
    }
    return "system";
}

ErrorKind error_kind_of_errno(int error_number) {
    switch (error_number) {
        case ETIMEDOUT:
            return ErrorKind::timeout;
        case ECONNREFUSED:
            return ErrorKind::refused;
        case ECONNRESET:
        case ECONNABORTED:
        // Writing to a connection that is already closed gives EPIPE, so it counts with the
        // resets.
        case EPIPE:
            return ErrorKind::reset;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case ENETDOWN:
        case EHOSTDOWN:
        case EADDRNOTAVAIL:  // no local address of that family, e.g. IPv6 turned off
            return ErrorKind::unreachable;
        default:
            return ErrorKind::system;
    }
}

SocketError SocketError::from_errno(int error_number) {
    return SocketError(error_kind_of_errno(error_number),
                       std::system_category().message(error_number));
}

}  // namespace site_assessment
