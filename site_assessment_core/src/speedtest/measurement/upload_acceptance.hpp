#pragma once

#include <cstdint>

namespace site_assessment {

// Upload bytes count only from requests that the server accepted (answered
// 2xx in full): a server that takes the body and then refuses it has not
// shown that the link carries uploads for us. Requests still running when the
// window closes have no answer yet; their bytes stand, unless requests of the
// phase were refused and none was accepted. A request that ended without any
// answer (a time-out, a reset) does not count either, but refuses nothing: on
// a slow link no 25 MB body may finish inside the window, and one connection
// lost there says nothing about the others. Once as many requests as there
// are connections have ended so and none was accepted, though, uploads are
// not getting through, and the requests still running prove nothing.
class UploadAcceptance {
  public:
    enum class Answer { accepted, refused, none };

    // One upload request ended, after handing over `sent_in_window` bytes
    // while the counted window was open.
    void request_ended(Answer answer, std::uint64_t sent_in_window);
    // What to take off the delivered bytes: those sent inside the window by
    // requests that were not accepted.
    std::uint64_t refused_bytes() const { return refused_bytes_; }
    // Some upload request's bytes were taken off: it was refused, or it ended
    // without an answer.
    bool any_refused() const { return refused_ > 0 || unanswered_ > 0; }
    // The server refused upload requests and accepted none.
    bool none_accepted() const { return refused_ > 0 && accepted_ == 0; }
    // None accepted, and at least `connections` requests ended without an
    // answer: the bytes of requests still running do not stand.
    bool running_requests_unproven(int connections) const {
        return accepted_ == 0 && unanswered_ >= connections;
    }

  private:
    std::uint64_t refused_bytes_ = 0;
    int accepted_ = 0;
    int refused_ = 0;
    int unanswered_ = 0;
};

}  // namespace site_assessment
