/*
 * Draws twelve random bytes and maps each to one of 62 letters and digits, giving the random part
 * of a temporary file's name.
 */
#include "temporary_name.hpp"

#include <array>
#include <cstddef>
#include <string_view>

#include "site_assessment_core/random_bytes.hpp"

namespace site_assessment::report {

namespace {
constexpr std::size_t RANDOM_NAME_LENGTH = 12;
}

std::string random_name_part() {
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<std::byte, RANDOM_NAME_LENGTH> bytes{};
    fill_random_bytes(bytes, "naming a temporary file");
    std::string part;
    // The remainder keeps the index between 0 and 61: byte 64 gives 2, the letter C.
    for (const std::byte byte : bytes) {
        part += ALPHABET[static_cast<unsigned char>(byte) % ALPHABET.size()];
    }
    return part;
}

}  // namespace site_assessment::report
