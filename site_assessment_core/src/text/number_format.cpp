#include "site_assessment_core/number_format.hpp"

#include <array>
#include <charconv>
#include <stdexcept>

namespace site_assessment {

// std::to_chars works on the exact binary value and rounds ties to even,
// and it never consults the locale.
std::string format_fixed(double value, int decimals) {
    std::array<char, 400> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                   std::chars_format::fixed, decimals);
    if (ec != std::errc{}) {
        throw std::invalid_argument("number too long to format");
    }
    std::string text(buffer.data(), end);
    // "-0.0" is not a number a person expects to see.
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) {
        text.erase(0, 1);
    }
    return text;
}

double round_to_decimals(double value, int decimals) {
    const std::string text = format_fixed(value, decimals);
    double rounded = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), rounded);
    return rounded;
}

}  // namespace site_assessment
