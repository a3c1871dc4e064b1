#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "site_assessment_core/error_kind.hpp"

namespace site_assessment {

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
