#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace site_assessment {

// What ended a failed test. Each kind has one lower-case word that goes into
// `details`; the words never change meaning (docs/reference.md lists them).
enum class ErrorKind {
    resolver,     // the system resolver reported an error
    noaddress,    // the resolver answered without any address
    timeout,      // connect or send did not finish within the time-out
    refused,      // connection refused, or an ICMP port-unreachable on UDP
    reset,        // the peer reset or aborted the connection
    unreachable,  // no route to the network or host, or no local address for it
    system,       // any other error of the system or the test
};

std::string_view error_kind_word(ErrorKind kind);

// The kind of a failed socket call, from its errno value (on Windows, its
// Winsock or Windows error code).
ErrorKind error_kind_of_errno(int error_number);

// A socket operation failed; what() is the system's description.
class SocketError : public std::runtime_error {
  public:
    SocketError(ErrorKind kind, const std::string& description)
        : std::runtime_error(description), kind_(kind) {}

    // From an errno value (Windows: an error code), with the system's description of it.
    static SocketError from_errno(int error_number);

    ErrorKind kind() const noexcept { return kind_; }

  private:
    ErrorKind kind_;
};

}  // namespace site_assessment
