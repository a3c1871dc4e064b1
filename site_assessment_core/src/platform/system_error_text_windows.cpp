#include <windows.h>

#include <array>

#include "site_assessment_core/windows_text.hpp"

namespace site_assessment {

std::string system_error_text(unsigned long code) {
    // English first, so reports read the same everywhere; then whatever the system has.
    constexpr std::array<DWORD, 2> LANGUAGES{MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US),
                                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT)};
    for (const DWORD language : LANGUAGES) {
        wchar_t* text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, language, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        if (length == 0) {
            continue;
        }
        // Copied before LocalFree, because FormatMessageW allocated the buffer and leaves its
        // release to the caller.
        std::wstring message(text, length);
        LocalFree(text);
        while (!message.empty() &&
               (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
            message.pop_back();
        }
        return utf8_from_wide(message);
    }
    return "Windows error " + std::to_string(code);
}

}  // namespace site_assessment
