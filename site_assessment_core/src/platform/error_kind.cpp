#include "platform/error_kind.hpp"

#include <cerrno>
#include <system_error>

namespace site_assessment {

ErrorKind error_kind_of_errno(int error_number) {
    switch (error_number) {
        case ETIMEDOUT:
            return ErrorKind::timeout;
        case ECONNREFUSED:
            return ErrorKind::refused;
        case ECONNRESET:
        case ECONNABORTED:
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
