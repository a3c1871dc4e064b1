/*
 * Measures throughput by keeping several HTTPS requests running on one curl multi handle, all
 * driven from the calling thread, and dividing the bytes moved after a ramp-up by the time they
 * took. A finished request is re-issued on its own slot, so the load lasts until the deadline.
 * Connections are added as the measured rate rises and are not taken away again. Byte counts are
 * running totals for the phase, and a rate is the difference between two timed samples of them.
 */
#include "speedtest/transfer.hpp"

#include <sys/random.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <system_error>
#include <vector>

#include "number_format.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "speedtest/delivered_bytes.hpp"
#include "speedtest/units.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// Growth follows the rate of about the last second rather than the average since the start, which
// the slow first moments would hold down.
constexpr std::chrono::milliseconds GROWTH_RATE_SPAN{1'000};

// Incompressible bytes, made once per upload phase and sent over and over.
std::vector<char> random_upload_source() {
    std::vector<char> bytes(UPLOAD_SOURCE_BYTES);
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            // A signal can interrupt the call before it delivers anything; that is no failure, so
            // it is simply tried again. A short count is also fine, since the loop asks for the
            // rest.
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::generic_category(),
                                    "random source failed while preparing the upload");
        }
        filled += static_cast<std::size_t>(got);
    }
    return bytes;
}

// One connection with its upload state. libcurl keeps the address of the slot, so a slot must not
// move while its handle is in use.
struct Slot {
    Slot(const HttpsSettings& settings, const std::vector<std::string>& headers)
        : request(settings, HttpsRequest::DISCARD_BODY, headers) {}

    HttpsRequest request;
    // Upload only: what is left of the current request's declared body, where
    // in the source we are, and what libcurl has taken in all.
    std::uint64_t body_left = 0;
    // Carries on from one request to the next and stays below the source's size.
    std::size_t source_offset = 0;
    const std::vector<char>* source = nullptr;
    // Not reset when a request is re-issued, so the sum over the slots keeps its earlier bytes.
    std::uint64_t handed_over = 0;
};

// libcurl's read callback: fills the buffer from the source, starting over at its end. At offset
// 60,000 of 65,536 a call for 16,384 bytes copies 5,536, wraps to 0 and copies the other 10,848.
// Once body_left is 0 it returns 0, which tells libcurl that the body is complete.
std::size_t on_upload_read(char* buffer, std::size_t size, std::size_t count, void* user_data) {
    auto& slot = *static_cast<Slot*>(user_data);
    std::size_t wanted = std::min<std::uint64_t>(size * count, slot.body_left);
    const std::size_t total = wanted;
    while (wanted > 0) {
        const std::size_t piece = std::min(wanted, slot.source->size() - slot.source_offset);
        std::memcpy(buffer, slot.source->data() + slot.source_offset, piece);
        buffer += piece;
        wanted -= piece;
        slot.source_offset = (slot.source_offset + piece) % slot.source->size();
    }
    slot.body_left -= total;
    slot.handed_over += total;
    return total;
}

// Runs a single phase. It holds references to the plan and the settings, so both must outlive it.
class TransferRun {
  public:
    TransferRun(const TransferPlan& plan, const HttpsSettings& settings)
        : plan_(plan), settings_(settings), multi_(make_multi_handle()) {
        if (plan.direction == TransferDirection::upload) {
            source_ = random_upload_source();
            // The empty Expect header keeps libcurl from announcing the body with "Expect:
            // 100-continue" and waiting for the server's go-ahead, which would cost time in each
            // request.
            headers_ = {"Content-Type: application/octet-stream", "Expect:"};
        }
    }

    double run(const std::function<void(double)>& progress);

  private:
    struct Sample {
        Clock::time_point time;
        std::uint64_t total;
    };

    const char* phase_name() const {
        return plan_.direction == TransferDirection::download ? "Download" : "Upload";
    }
    void add_connection();
    void issue(Slot& slot);
    void finish(Slot& slot, CURLcode result);
    std::uint64_t count_moved_bytes();
    void grow_connections(const Sample& now);

    const TransferPlan& plan_;
    const HttpsSettings& settings_;
    DeliveredBytes delivered_;  // outlives the connections, which report closing to it
    MultiHandle multi_;         // outlives the slots
    std::vector<char> source_;
    std::vector<std::string> headers_;
    // Held by pointer so that the slots keep their addresses when the vector grows.
    std::vector<std::unique_ptr<Slot>> slots_;
    std::uint64_t requests_issued_ = 0;
    int failed_requests_ = 0;
    std::string last_failure_;
    // The samples of the last GROWTH_RATE_SPAN, oldest first.
    std::deque<Sample> recent_;
};

void TransferRun::add_connection() {
    slots_.push_back(std::make_unique<Slot>(settings_, headers_));
    Slot& slot = *slots_.back();
    CURL* handle = slot.request.handle();
    // Lets run() find the slot again from the handle that a completion message names.
    curl_easy_setopt(handle, CURLOPT_PRIVATE, &slot);
    if (plan_.direction == TransferDirection::upload) {
        slot.source = &source_;
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, &on_upload_read);
        curl_easy_setopt(handle, CURLOPT_READDATA, &slot);
        // Must equal the body_left that issue() sets, or libcurl would wait for bytes that the
        // callback no longer supplies.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(TRANSFER_REQUEST_BYTES));
        curl_easy_setopt(handle, CURLOPT_UPLOAD_BUFFERSIZE, TRANSFER_BUFFER_BYTES);
        delivered_.watch(handle);
    }
    issue(slot);
}

void TransferRun::issue(Slot& slot) {
    // The counter goes up before each stamp, so no two requests of the phase share a number.
    slot.request.prepare(plan_.request_url(cache_busting_stamp(++requests_issued_)));
    slot.body_left = TRANSFER_REQUEST_BYTES;
    curl_multi_add_handle(multi_.get(), slot.request.handle());
}

// Download bytes are counted as they arrive. curl's own size counters are not
// used: a re-issued request shows the previous request's total until it starts.
std::uint64_t TransferRun::count_moved_bytes() {
    std::uint64_t total = 0;
    for (const auto& slot : slots_) {
        total += plan_.direction == TransferDirection::download ? slot->request.bytes_received()
                                                                : slot->handed_over;
    }
    // Bytes that libcurl has taken may still wait in local buffers, so the upload total goes
    // through delivered_ instead of counting as it is.
    return plan_.direction == TransferDirection::download ? total : delivered_.update(total);
}

void TransferRun::finish(Slot& slot, CURLcode result) {
    // A handle has to leave the multi handle before it can be added again; re-adding is what
    // starts its next request.
    curl_multi_remove_handle(multi_.get(), slot.request.handle());
    const std::string failure = slot.request.failure(result);
    if (!failure.empty()) {
        last_failure_ = failure;
        // Failures add up over the whole phase and all slots, and a success does not reset them:
        // with a limit of 16, the 17th throws.
        if (++failed_requests_ > MAX_FAILED_REQUESTS) {
            throw SpeedtestError(std::string(phase_name()) + " from " + plan_.host +
                                 " failed: " + failure);
        }
    }
    issue(slot);
}

// Called at each progress tick. At 30 Mbit/s it wants 4 + 5 = 9 connections, or fewer if the
// plan's maximum is lower. A falling rate leaves the existing connections alone.
void TransferRun::grow_connections(const Sample& now) {
    recent_.push_back(now);
    // The sample just added has age zero, so the queue cannot run empty here.
    while (now.time - recent_.front().time > GROWTH_RATE_SPAN) {
        recent_.pop_front();
    }
    const double seconds = std::chrono::duration<double>(now.time - recent_.front().time).count();
    // The first call has only one sample and thus no time span to divide by.
    if (seconds <= 0) {
        return;
    }
    const double mbps =
        static_cast<double>(now.total - recent_.front().total) * 8 / seconds / BITS_PER_MEGABIT;
    const auto wanted =
        std::min(plan_.max_connections,
                 MIN_TRANSFER_CONNECTIONS + static_cast<int>(mbps / MBPS_PER_EXTRA_CONNECTION));
    while (static_cast<int>(slots_.size()) < wanted) {
        add_connection();
    }
}

double TransferRun::run(const std::function<void(double)>& progress) {
    const auto start = Clock::now();
    const auto window_opens = start + plan_.discard;
    const auto deadline = window_opens + plan_.measure;
    for (int i = 0; i < MIN_TRANSFER_CONNECTIONS; ++i) {
        add_connection();
    }
    std::optional<Sample> opened;
    Sample last{start, 0};
    auto next_report = start + PROGRESS_INTERVAL;
    while (true) {
        int running = 0;
        curl_multi_perform(multi_.get(), &running);
        int queued = 0;
        // One perform call can complete several requests, so the queue is emptied each time.
        while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
            if (message->msg == CURLMSG_DONE) {
                Slot* slot = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &slot);
                // finish() gets the result by value, because removing the handle there invalidates
                // the message.
                finish(*slot, message->data.result);
            }
        }
        const std::uint64_t total = count_moved_bytes();
        last = Sample{Clock::now(), total};
        // The window starts at the first sample taken after the ramp-up, with its actual time and
        // total, so a late wake-up does not skew the rate.
        if (!opened && last.time >= window_opens) {
            opened = last;
        }
        // Leaves before the growth step, so no connection is opened once the time is up.
        if (last.time >= deadline) {
            break;
        }
        if (last.time >= next_report) {
            next_report += PROGRESS_INTERVAL;
            grow_connections(last);
            if (progress) {
                // Before the window opens the live rate runs from the start; afterwards it leaves
                // out the ramp-up, like the final figure.
                const Sample& from = opened ? *opened : Sample{start, 0};
                const double seconds = std::chrono::duration<double>(last.time - from.time).count();
                progress(seconds > 0 ? static_cast<double>(last.total - from.total) * 8 / seconds /
                                           BITS_PER_MEGABIT
                                     : 0.0);
            }
        }
        const auto next_event = std::min({opened ? deadline : window_opens, next_report, deadline});
        // Rounded up because poll takes whole milliseconds: with 0.4 ms left, rounding down would
        // give 0 and the loop would spin. A moment already past becomes 0.
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_event - Clock::now());
        curl_multi_poll(multi_.get(), nullptr, 0,
                        static_cast<int>(std::max<long long>(wait.count(), 0)), nullptr);
    }

    const std::uint64_t counted = last.total - opened->total;
    if (counted == 0) {
        const auto window = std::chrono::duration<double>(plan_.measure).count();
        throw SpeedtestError(std::string(phase_name()) + " from " + plan_.host +
                             " moved no data in " + format_fixed(window, 1) + " s" +
                             (last_failure_.empty() ? "." : ": " + last_failure_));
    }
    // Divides by the time between the two samples, not the planned window. The result is in bit/s,
    // unlike the live rate: 25,000,000 bytes in 2 s give 100,000,000.
    return static_cast<double>(counted) * 8 /
           std::chrono::duration<double>(last.time - opened->time).count();
}

}  // namespace

double measure_throughput(const TransferPlan& plan, const HttpsSettings& settings,
                          const std::function<void(double mbps)>& progress) {
    // The temporary is destroyed on return and on a throw alike, which drops the requests still
    // running.
    return TransferRun(plan, settings).run(progress);
}

}  // namespace site_assessment
