/*
 * Two text helpers for findings: one closes a sentence, the other cuts a test's message down to
 * its reason.
 */
#include "findings/finding_text.hpp"

#include <string_view>

namespace site_assessment {

std::string sentence(std::string text) {
    // The test for empty comes first because back() needs a character.
    if (text.empty() || std::string_view(".!?").find(text.back()) == std::string_view::npos) {
        text += '.';
    }
    return text;
}

std::string failure_description(const TestResult& result) {
    const auto colon = result.message.find(": ");
    return colon == std::string::npos ? result.message : result.message.substr(colon + 2);
}

}  // namespace site_assessment
