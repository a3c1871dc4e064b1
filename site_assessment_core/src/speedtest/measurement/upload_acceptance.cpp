/*
 * Counts ended upload requests by answer and adds up the window bytes of those that were not
 * accepted.
 */
#include "speedtest/measurement/upload_acceptance.hpp"

namespace site_assessment {

void UploadAcceptance::request_ended(Answer answer, std::uint64_t sent_in_window) {
    if (answer == Answer::accepted) {
        ++accepted_;
        return;
    }
    ++(answer == Answer::refused ? refused_ : unanswered_);
    refused_bytes_ += sent_in_window;
}

}  // namespace site_assessment
