#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace site_assessment::report {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

inline bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The character at the start of text (not empty), or nothing when its bytes
// are not well-formed UTF-8 (overlong forms, surrogates and values past
// U+10FFFF included), following the table of well-formed byte sequences in
// Unicode.
std::optional<Decoded> decode_one(std::string_view text);

// Text with every character that could drive a terminal or reorder what is
// shown (C0 and C1 controls, DEL, the bidirectional controls) and every byte
// that is not part of well-formed UTF-8 replaced by `replacement`. Letters of
// every script, and every other character, stay.
std::string with_unsafe_replaced(std::string_view text, std::string_view replacement);

}  // namespace site_assessment::report
