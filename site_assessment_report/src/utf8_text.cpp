/*
 * Decodes UTF-8 one character at a time and replaces malformed bytes and control characters.
 * with_unsafe_replaced() steps through the text with decode_one() and lets is_safe() judge each
 * decoded code point.
 */
#include "utf8_text.hpp"

namespace site_assessment::report {

namespace {

bool is_safe(char32_t c) {
    const bool c0_control = c < 0x20 || c == 0x7F;
    const bool c1_control = c >= 0x80 && c <= 0x9F;
    const bool bidi_mark = c == 0x061C || c == 0x200E || c == 0x200F;
    const bool bidi_embedding_or_override = c >= 0x202A && c <= 0x202E;
    const bool bidi_isolate = c >= 0x2066 && c <= 0x2069;
    return !(c0_control || c1_control || bidi_mark || bidi_embedding_or_override || bidi_isolate);
}

}  // namespace

std::optional<Decoded> decode_one(std::string_view text) {
    // char may be signed, so bytes are converted before they are compared with values above 0x7F.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return Decoded{lead, 1};
    }
    std::size_t length = 0;
    // Only the second byte has special limits: they rule out overlong forms after E0 and F0,
    // surrogates after ED and values past U+10FFFF after F4.
    unsigned char second_low = 0x80;
    unsigned char second_high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        second_low = lead == 0xE0 ? 0xA0 : 0x80;
        second_high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        second_low = lead == 0xF0 ? 0x90 : 0x80;
        second_high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return std::nullopt;
    }
    if (text.size() < length || byte(1) < second_low || byte(1) > second_high) {
        return std::nullopt;
    }
    // The shift leaves the lead's payload bits: 0x1F, 0x0F or 0x07 for lengths 2, 3 and 4. C2 A9
    // gives 2, then (2 << 6) | 0x29 = 0xA9.
    char32_t code_point = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if (!is_continuation(byte(i))) {
            return std::nullopt;
        }
        code_point = (code_point << 6) | (byte(i) & 0x3F);
    }
    return Decoded{code_point, length};
}

std::string with_unsafe_replaced(std::string_view text, std::string_view replacement) {
    std::string safe;
    safe.reserve(text.size());
    while (!text.empty()) {
        const auto decoded = decode_one(text);
        // A malformed start skips one byte, so decoding resumes at the next: E2 82 before "A"
        // gives two replacements and keeps the "A".
        const std::size_t length = decoded ? decoded->length : 1;
        if (decoded && is_safe(decoded->code_point)) {
            safe.append(text.substr(0, length));
        } else {
            safe += replacement;
        }
        text.remove_prefix(length);
    }
    return safe;
}

}  // namespace site_assessment::report
