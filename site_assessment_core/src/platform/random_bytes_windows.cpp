#include <windows.h>
// After windows.h, which declares what it uses.
#include <bcrypt.h>

#include <algorithm>
#include <climits>
#include <string>
#include <system_error>

#include "site_assessment_core/random_bytes.hpp"

namespace site_assessment {

void fill_random_bytes(std::span<std::byte> out, const char* purpose) {
    while (!out.empty()) {
        const ULONG length = static_cast<ULONG>(std::min<std::size_t>(out.size(), ULONG_MAX));
        const NTSTATUS status = BCryptGenRandom(nullptr, reinterpret_cast<PUCHAR>(out.data()),
                                                length, BCRYPT_USE_SYSTEM_PREFERRED_RNG);
        if (status < 0) {
            throw std::system_error(static_cast<int>(status), std::system_category(),
                                    std::string("random source failed while ") + purpose);
        }
        out = out.subspan(length);
    }
}

}  // namespace site_assessment
