#pragma once

#include <optional>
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

// The kind a `details` word names; nothing for a word that names none.
std::optional<ErrorKind> error_kind_of_word(std::string_view word);

}  // namespace site_assessment
