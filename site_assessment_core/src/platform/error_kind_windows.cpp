#include <winsock2.h>
// After winsock2.h, which must come first.
#include <windows.h>

#include "platform/error_kind.hpp"
#include "site_assessment_core/windows_text.hpp"

namespace site_assessment {

// Winsock's codes and the Windows errors that its calls and name lookups
// give, into the kinds that the same failures have on Linux.
ErrorKind error_kind_of_errno(int error_number) {
    switch (error_number) {
        case WSAETIMEDOUT:
        case ERROR_TIMEOUT:
        case ERROR_SEM_TIMEOUT:
            return ErrorKind::timeout;
        case WSAECONNREFUSED:
        case ERROR_CONNECTION_REFUSED:
            return ErrorKind::refused;
        case WSAECONNRESET:
        case WSAECONNABORTED:
        case WSAESHUTDOWN:
        case ERROR_NETNAME_DELETED:
        case ERROR_CONNECTION_ABORTED:
            return ErrorKind::reset;
        case WSAENETUNREACH:
        case WSAEHOSTUNREACH:
        case WSAENETDOWN:
        case WSAEHOSTDOWN:
        case WSAEADDRNOTAVAIL:  // no local address of that family, e.g. IPv6 turned off
        case ERROR_NETWORK_UNREACHABLE:
        case ERROR_HOST_UNREACHABLE:
            return ErrorKind::unreachable;
        default:
            return ErrorKind::system;
    }
}

SocketError SocketError::from_errno(int error_number) {
    return SocketError(error_kind_of_errno(error_number),
                       system_error_text(static_cast<unsigned long>(error_number)));
}

}  // namespace site_assessment
