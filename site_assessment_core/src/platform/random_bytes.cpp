#include "site_assessment_core/random_bytes.hpp"

#include <sys/random.h>

#include <cerrno>
#include <string>
#include <system_error>

namespace site_assessment {

void fill_random_bytes(std::span<std::byte> out, const char* purpose) {
    std::size_t filled = 0;
    while (filled < out.size()) {
        const ssize_t got = ::getrandom(out.data() + filled, out.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(),
                                    std::string("random source failed while ") + purpose);
        }
        filled += static_cast<std::size_t>(got);
    }
}

}  // namespace site_assessment
