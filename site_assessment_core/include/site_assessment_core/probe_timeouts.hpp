#pragma once

#include <chrono>

namespace site_assessment {

// Each bounds one blocking socket operation (connect, send or receive).
inline constexpr std::chrono::milliseconds UDP_TIMEOUT{2000};
inline constexpr std::chrono::milliseconds TCP_TIMEOUT{3000};

}  // namespace site_assessment
