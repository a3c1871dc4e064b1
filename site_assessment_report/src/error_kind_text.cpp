#include "error_kind_text.hpp"

#include <array>
#include <utility>

namespace site_assessment::report {

namespace {

// The engine's words (docs/reference.md lists them); JSON and metrics keep those.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> ERROR_KIND_TEXTS{{
    {"resolver", "the name did not resolve"},
    {"noaddress", "the name has no address"},
    {"timeout", "timed out"},
    {"refused", "refused"},
    {"reset", "the connection was reset"},
    {"unreachable", "no route to it"},
    {"system", "another error"},
}};

}  // namespace

std::string error_kind_text(std::string_view word) {
    for (const auto& [each, text] : ERROR_KIND_TEXTS) {
        if (each == word) {
            return std::string(text);
        }
    }
    return std::string(word);
}

}  // namespace site_assessment::report
