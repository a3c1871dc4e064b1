/*
 * Looks the word up as an error kind and switches on it to pick a phrase for the reader; a word
 * without a kind comes back unchanged.
 */
#include "error_kind_text.hpp"

#include "site_assessment_core/error_kind.hpp"

namespace site_assessment::report {

std::string error_kind_text(std::string_view word) {
    const std::optional<ErrorKind> kind = error_kind_of_word(word);
    if (!kind) {
        return std::string(word);
    }
    switch (*kind) {
        case ErrorKind::resolver:
            return "the name did not resolve";
        case ErrorKind::noaddress:
            return "the name has no address";
        case ErrorKind::timeout:
            return "timed out";
        case ErrorKind::refused:
            return "refused";
        case ErrorKind::reset:
            return "the connection was reset";
        case ErrorKind::unreachable:
            return "no route to it";
        // Has no phrase of its own, so it leaves the switch for the general text below.
        case ErrorKind::system:
            break;
    }
    return "another error";
}

}  // namespace site_assessment::report
