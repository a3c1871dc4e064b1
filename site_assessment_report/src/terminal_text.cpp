/*
 * Makes text printable on a terminal and finds where it can be cut without splitting a UTF-8
 * character.
 */
#include "site_assessment_report/terminal_text.hpp"

#include "utf8_text.hpp"

namespace site_assessment::report {

std::string printable(std::string_view text) { return with_unsafe_replaced(text, "?"); }

std::size_t whole_characters_within(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    std::size_t cut = limit;
    // For "aé" with limit 2 the cut steps back to 1.
    while (cut > 0 && is_continuation(static_cast<unsigned char>(text[cut]))) {
        --cut;
    }
    // The first character does not fit; its whole length is returned even though it exceeds the
    // limit.
    if (cut == 0) {
        const auto decoded = decode_one(text);
        return decoded ? decoded->length : 1;
    }
    return cut;
}

}  // namespace site_assessment::report
