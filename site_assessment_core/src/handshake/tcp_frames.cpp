#include "handshake/tcp_frames.hpp"

namespace site_assessment {

namespace {

constexpr std::size_t PREFIX = 2;

}  // namespace

void TcpFrames::add(std::span<const std::uint8_t> bytes) {
    // Drop what was handed out already, so the buffer holds at most the
    // frames not yet taken plus this receive.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start_));
    start_ = 0;
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

std::optional<Bytes> TcpFrames::next() {
    const std::size_t left = pending_.size() - start_;
    if (left < PREFIX) {
        return std::nullopt;
    }
    const std::size_t length = (std::size_t{pending_[start_]} << 8) | pending_[start_ + 1];
    if (left < PREFIX + length) {
        return std::nullopt;
    }
    const auto first = pending_.begin() + static_cast<std::ptrdiff_t>(start_ + PREFIX);
    Bytes frame(first, first + static_cast<std::ptrdiff_t>(length));
    start_ += PREFIX + length;
    return frame;
}

}  // namespace site_assessment
