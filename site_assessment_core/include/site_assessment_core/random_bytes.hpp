#pragma once

#include <cstddef>
#include <span>

namespace site_assessment {

// Fills out from the system's random source (the kernel's, or Windows'
// BCryptGenRandom). Throws std::system_error naming `purpose` when it fails.
void fill_random_bytes(std::span<std::byte> out, const char* purpose);

}  // namespace site_assessment
