#include <windows.h>

#include <stdexcept>

#include "site_assessment_core/windows_text.hpp"

namespace site_assessment {

std::wstring wide_from_utf8(const std::string& text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text is answered here and
    // a zero below can only mean failure.
    if (text.empty()) {
        return {};
    }
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(),
                                           static_cast<int>(text.size()), nullptr, 0);
    if (length == 0) {
        throw std::invalid_argument("not UTF-8: " + text);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    // The flags can be 0 here, as the measuring pass has already rejected invalid input.
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

std::string utf8_from_wide(const std::wstring& text) {
    if (text.empty()) {
        return {};
    }
    const int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(),
                        length, nullptr, nullptr);
    return narrow;
}

}  // namespace site_assessment
