/*
 * Changes the case of ASCII letters by shifting bytes, without regard to the locale. Other bytes,
 * UTF-8 sequences included, stay as they are.
 */
#include "site_assessment_report/letter_case.hpp"

namespace site_assessment::report {

namespace {

// With an offset of -32, 'b' (98) becomes 'B' (66).
std::string mapped(std::string_view text, char from_first, char from_last, int offset) {
    std::string result(text);
    for (char& c : result) {
        if (c >= from_first && c <= from_last) {
            c = static_cast<char>(c + offset);
        }
    }
    return result;
}

}  // namespace

std::string upper_case(std::string_view text) { return mapped(text, 'a', 'z', 'A' - 'a'); }

std::string lower_case(std::string_view text) { return mapped(text, 'A', 'Z', 'a' - 'A'); }

}  // namespace site_assessment::report
