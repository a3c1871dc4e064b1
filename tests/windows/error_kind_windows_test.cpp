/*
 * Runs a table of Windows error codes through error_kind_of_errno and SocketError::from_errno, and
 * expects the same kind from both. It also checks the message that each SocketError carries.
 */
#include <winsock2.h>
// After winsock2.h, which must come first.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/error_kind.hpp"

namespace site_assessment {
namespace {

// Each code Winsock or a Windows call gives, and the kind the same failure has on Linux.
TEST(WindowsErrorKinds, MapToTheKindsOfLinux) {
    // Winsock codes and plain Windows codes are separate number ranges that can describe one
    // failure, so a kind may need entries from both, as WSAETIMEDOUT and ERROR_TIMEOUT do for
    // timeout. The last group expects system for codes outside the four network kinds, 0 included.
    const std::vector<std::pair<int, ErrorKind>> cases{
        {WSAETIMEDOUT, ErrorKind::timeout},
        {ERROR_TIMEOUT, ErrorKind::timeout},
        {ERROR_SEM_TIMEOUT, ErrorKind::timeout},
        {WSAECONNREFUSED, ErrorKind::refused},
        {ERROR_CONNECTION_REFUSED, ErrorKind::refused},
        {WSAECONNRESET, ErrorKind::reset},
        {WSAECONNABORTED, ErrorKind::reset},
        {WSAESHUTDOWN, ErrorKind::reset},
        {ERROR_NETNAME_DELETED, ErrorKind::reset},
        {ERROR_CONNECTION_ABORTED, ErrorKind::reset},
        {WSAENETUNREACH, ErrorKind::unreachable},
        {WSAEHOSTUNREACH, ErrorKind::unreachable},
        {WSAENETDOWN, ErrorKind::unreachable},
        {WSAEHOSTDOWN, ErrorKind::unreachable},
        {WSAEADDRNOTAVAIL, ErrorKind::unreachable},
        {ERROR_NETWORK_UNREACHABLE, ErrorKind::unreachable},
        {ERROR_HOST_UNREACHABLE, ErrorKind::unreachable},
        {WSAEACCES, ErrorKind::system},
        {WSAEMFILE, ErrorKind::system},
        {WSAEAFNOSUPPORT, ErrorKind::system},
        {ERROR_ACCESS_DENIED, ErrorKind::system},
        {0, ErrorKind::system},
    };
    for (const auto& [code, kind] : cases) {
        // The code is added to each message because all cases share these lines.
        EXPECT_EQ(error_kind_of_errno(code), kind) << "code " << code;
        const SocketError error = SocketError::from_errno(code);
        EXPECT_EQ(error.kind(), kind) << "code " << code;
        const std::string text = error.what();
        EXPECT_FALSE(text.empty()) << "code " << code;
        // Windows system message texts commonly end in a line break, which must not remain in
        // what().
        EXPECT_NE(text.back(), '\n') << "code " << code;
    }
}

}  // namespace
}  // namespace site_assessment
