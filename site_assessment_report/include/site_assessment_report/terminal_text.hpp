#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace site_assessment::report {

// Texts from the network (server names, error descriptions) must not be able
// to drive the terminal or reorder what is shown: what inert_text() replaces
// (C0 and C1 controls, DEL, the bidirectional controls, every byte that is not
// part of well-formed UTF-8) is shown as '?'. For texts that reach the
// terminal without a report, such as an error's message. The result is
// well-formed UTF-8.
std::string printable(std::string_view text);

// How many bytes of UTF-8 text fit in `limit` bytes without cutting a
// character in two (at least one character, so that cutting moves on).
std::size_t whole_characters_within(std::string_view text, std::size_t limit);

}  // namespace site_assessment::report
