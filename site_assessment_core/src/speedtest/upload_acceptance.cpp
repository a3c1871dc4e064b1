/*
 * Tallies ended upload requests by the server's answer and sums the window bytes of refused ones.
 */
#include "speedtest/upload_acceptance.hpp"

namespace site_assessment {

void UploadAcceptance::request_ended(bool accepted, std::uint64_t sent_in_window) {
    if (accepted) {
        ++accepted_;
    } else {
        ++refused_;
        refused_bytes_ += sent_in_window;
    }
}

}  // namespace site_assessment
