#pragma once

// Cuts the bytes of a TCP connection into the tunnel's length-prefixed packets.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "site_assessment_core/openvpn_probe.hpp"

namespace site_assessment {

class TcpFrames {
  public:
    // Keeps what arrives; at most one frame and its prefix are held.
    void add(std::span<const std::uint8_t> bytes);
    // The next whole packet without its prefix, or nothing while it is on its way.
    std::optional<Bytes> next();

  private:
    Bytes pending_;
    std::size_t start_ = 0;
};

}  // namespace site_assessment
