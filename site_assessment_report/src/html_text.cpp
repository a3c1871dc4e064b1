/*
 * Turns text into a form that fits HTML element content and quoted attribute values, in one pass
 * that replaces markup characters with entities and most control bytes with U+FFFD.
 */
#include "site_assessment_report/html_text.hpp"

namespace site_assessment::report {

std::string html_escaped(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            case '"':
                escaped += "&quot;";
                break;
            case '\'':
                escaped += "&#39;";
                break;
            default:
                // The unsigned copy matters here: UTF-8 bytes from 0x80 up can be negative as char
                // and would pass for control characters.
                if ((byte < 0x20 && c != '\t' && c != '\n') || byte == 0x7f) {
                    escaped += "\xEF\xBF\xBD";
                } else {
                    escaped += c;
                }
        }
    }
    return escaped;
}

}  // namespace site_assessment::report
