#include <array>
#include <utility>

#include "site_assessment_core/error_kind.hpp"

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

std::optional<ErrorKind> error_kind_of_word(std::string_view word) {
    for (const auto& [kind, each] : ERROR_KIND_WORDS) {
        if (each == word) {
            return kind;
        }
    }
    return std::nullopt;
}

}  // namespace site_assessment
