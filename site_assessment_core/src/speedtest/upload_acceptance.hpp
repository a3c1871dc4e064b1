#pragma once

#include <cstdint>

namespace site_assessment {

// Upload bytes count only from requests that the server accepted (answered
// 2xx in full): a server that takes the body and then refuses it has not
// shown that the link carries uploads for us. Requests still running when the
// window closes have no answer yet; their bytes stand, unless requests of the
// phase ended and none of them was accepted.
class UploadAcceptance {
public:
    // One upload request ended, after handing over `sent_in_window` bytes
    // while the counted window was open.
    void request_ended(bool accepted, std::uint64_t sent_in_window);
    // What to take off the delivered bytes: those sent inside the window by
    // requests that were not accepted.
    std::uint64_t refused_bytes() const { return refused_bytes_; }
    // Upload requests ended, and the server accepted none of them.
    bool none_accepted() const { return refused_ > 0 && accepted_ == 0; }

private:
    std::uint64_t refused_bytes_ = 0;
    int accepted_ = 0;
    int refused_ = 0;
};

}  // namespace site_assessment
