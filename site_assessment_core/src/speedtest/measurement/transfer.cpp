#include "speedtest/measurement/transfer.hpp"

#include <algorithm>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/random_bytes.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "speedtest/client/delivered_bytes.hpp"
#include "speedtest/client/multi_sockets.hpp"
#include "speedtest/client/units.hpp"
#include "speedtest/client/waiting_bytes.hpp"
#include "speedtest/measurement/rate_intervals.hpp"
#include "speedtest/measurement/upload_acceptance.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds GROWTH_RATE_SPAN{1'000};

// Incompressible bytes, made once per upload phase and sent over and over.
std::vector<char> random_upload_source() {
    std::vector<char> bytes(UPLOAD_SOURCE_BYTES);
    fill_random_bytes(std::as_writable_bytes(std::span(bytes)), "preparing the upload");
    return bytes;
}

struct Slot {
    Slot(const HttpsSettings& settings, const std::vector<std::string>& headers)
        : request(settings, HttpsRequest::DISCARD_BODY, headers) {}

    HttpsRequest request;
    // Upload only: what is left of the current request's declared body, where
    // in the source we are, and what libcurl has taken in all and by the time
    // the counted window opened.
    std::uint64_t body_left = 0;
    std::size_t source_offset = 0;
    const std::vector<char>* source = nullptr;
    std::uint64_t handed_over = 0;
    std::uint64_t handed_at_window_open = 0;
    // Bytes this slot had moved (received or handed over) when its current
    // request began.
    std::uint64_t moved_at_request_start = 0;
    // Set while a re-issue waits for its pause to end.
    std::optional<Clock::time_point> resume_at;
};

// Bytes from `earlier` to `later` of a count that may also fall.
std::uint64_t growth(std::uint64_t earlier, std::uint64_t later) {
    return later > earlier ? later - earlier : 0;
}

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
    slot.request.count_sent(total);
    return total;
}

class TransferRun {
  public:
    TransferRun(const TransferPlan& plan, const HttpsSettings& settings)
        : plan_(plan),
          settings_(settings),
          // Upload connections report their closing to delivered_, which ends
          // with the phase: none of them may stay behind in the run's pool.
          multi_(shared_or_own_multi(
              plan.direction == TransferDirection::upload ? nullptr : settings.multi, own_multi_)) {
        if (plan.direction == TransferDirection::upload) {
            source_ = random_upload_source();
            headers_ = {"Content-Type: application/octet-stream", "Expect:"};
        }
    }

    PhaseMeasurement run(const std::function<void(double)>& progress,
                         const std::function<void(const ThroughputSample&)>& interval_recorded);

  private:
    struct Sample {
        Clock::time_point time;
        std::uint64_t total;
    };
    // Where the counted window begins: for the rate, with the total there,
    // and for the latency.
    struct CountedWindow {
        Clock::time_point rate_from;
        std::uint64_t bytes_at_start;
        Clock::time_point latency_from;
    };

    const char* phase_name() const {
        return plan_.direction == TransferDirection::download ? "Download" : "Upload";
    }
    void add_connection();
    void issue(Slot& slot);
    void finish(Slot& slot, CURLcode result);
    std::uint64_t moved_by(const Slot& slot) const;
    void note_upload_answer(const Slot& slot, bool accepted);
    SpeedtestError phase_failure(const std::string& failure) const;
    void pause_before_reissue(Slot& slot);
    void resume_paused(Clock::time_point now);
    Clock::time_point next_resume(Clock::time_point otherwise) const;
    void open_window();
    std::uint64_t count_moved_bytes();
    std::string server_address() const;
    void grow_connections(const Sample& now);
    std::optional<CountedWindow> settled_window(const RateIntervals& intervals,
                                                const std::optional<LatencyUnderLoad>& probes,
                                                Clock::time_point start,
                                                Clock::time_point now) const;

    const TransferPlan& plan_;
    const HttpsSettings& settings_;
    DeliveredBytes delivered_;  // outlives the connections, which report closing to it
    WaitingBytes waiting_;      // download only
    MultiHandle own_multi_;     // for uploads, or when the settings name none; outlives the slots
    CURLM* multi_;
    std::vector<char> source_;
    std::vector<std::string> headers_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::uint64_t requests_issued_ = 0;
    int failed_requests_ = 0;
    int ended_without_data_ = 0;
    bool window_open_ = false;
    UploadAcceptance acceptance_;
    std::string last_failure_;
    std::deque<Sample> recent_;
};

void TransferRun::add_connection() {
    slots_.push_back(std::make_unique<Slot>(settings_, headers_));
    Slot& slot = *slots_.back();
    CURL* handle = slot.request.handle();
    set_option(handle, CURLOPT_PRIVATE, &slot);
    if (plan_.direction == TransferDirection::upload) {
        slot.source = &source_;
        set_option(handle, CURLOPT_POST, 1L);
        set_option(handle, CURLOPT_READFUNCTION, &on_upload_read);
        set_option(handle, CURLOPT_READDATA, &slot);
        set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(TRANSFER_REQUEST_BYTES));
        delivered_.watch(handle);
    }
    issue(slot);
}

void TransferRun::issue(Slot& slot) {
    slot.request.prepare(plan_.request_url(cache_busting_stamp(++requests_issued_)));
    slot.body_left = TRANSFER_REQUEST_BYTES;
    slot.moved_at_request_start = moved_by(slot);
    slot.request.start_in(multi_);
}

std::uint64_t TransferRun::moved_by(const Slot& slot) const {
    return plan_.direction == TransferDirection::download ? slot.request.bytes_received()
                                                          : slot.handed_over;
}

// Download bytes are counted as they arrive at the sockets: those read, and
// those the sockets hold. curl's own size counters are not used: a re-issued
// request shows the previous request's total until it starts.
std::uint64_t TransferRun::count_moved_bytes() {
    std::uint64_t total = 0;
    for (const auto& slot : slots_) {
        total += moved_by(*slot);
    }
    if (plan_.direction == TransferDirection::download) {
        return total + waiting_.update(read_receive_counters(sockets_of(multi_)));
    }
    return growth(acceptance_.refused_bytes(), delivered_.update(total));
}

void TransferRun::finish(Slot& slot, CURLcode result) {
    slot.request.leave_multi();
    std::string failure = slot.request.failure(result);
    if (plan_.direction == TransferDirection::upload) {
        note_upload_answer(slot, failure.empty());
    }
    const std::uint64_t moved = moved_by(slot) - slot.moved_at_request_start;
    // Download bytes of a 2xx reply count as they arrive; upload bytes only
    // with the server's acceptance.
    const bool carried_data =
        moved > 0 && (plan_.direction == TransferDirection::download || failure.empty());
    if (failure.empty() && !carried_data) {
        failure = "the reply carried no data";
    }
    if (!failure.empty()) {
        last_failure_ = failure;
        if (++failed_requests_ > MAX_FAILED_REQUESTS) {
            throw phase_failure(failure);
        }
    }
    if (carried_data) {
        issue(slot);
    } else {
        pause_before_reissue(slot);
    }
}

void TransferRun::note_upload_answer(const Slot& slot, bool accepted) {
    const std::uint64_t sent_from =
        std::max(slot.moved_at_request_start, slot.handed_at_window_open);
    using Answer = UploadAcceptance::Answer;
    const Answer answer = accepted                                      ? Answer::accepted
                          : response_status(slot.request.handle()) != 0 ? Answer::refused
                                                                        : Answer::none;
    acceptance_.request_ended(answer, window_open_ ? growth(sent_from, slot.handed_over) : 0);
}

SpeedtestError TransferRun::phase_failure(const std::string& failure) const {
    return SpeedtestError(std::string(phase_name()) + " from " + plan_.host +
                          " failed: " + failure +
                          (acceptance_.none_accepted() ? "; the server accepted no upload" : ""));
}

void TransferRun::pause_before_reissue(Slot& slot) {
    const int doublings = std::min(ended_without_data_++, 16);
    slot.resume_at =
        Clock::now() + std::min(FIRST_RETRY_PAUSE * (1 << doublings), LONGEST_RETRY_PAUSE);
}

void TransferRun::resume_paused(Clock::time_point now) {
    for (const auto& slot : slots_) {
        if (slot->resume_at && *slot->resume_at <= now) {
            slot->resume_at.reset();
            issue(*slot);
        }
    }
}

Clock::time_point TransferRun::next_resume(Clock::time_point otherwise) const {
    for (const auto& slot : slots_) {
        if (slot->resume_at) {
            otherwise = std::min(otherwise, *slot->resume_at);
        }
    }
    return otherwise;
}

void TransferRun::open_window() {
    window_open_ = true;
    for (const auto& slot : slots_) {
        slot->handed_at_window_open = slot->handed_over;
    }
}

void TransferRun::grow_connections(const Sample& now) {
    recent_.push_back(now);
    while (now.time - recent_.front().time > GROWTH_RATE_SPAN) {
        recent_.pop_front();
    }
    const double seconds = std::chrono::duration<double>(now.time - recent_.front().time).count();
    if (seconds <= 0) {
        return;
    }
    const double mbps = static_cast<double>(growth(recent_.front().total, now.total)) * 8 /
                        seconds / BITS_PER_MEGABIT;
    const auto wanted =
        std::min(plan_.max_connections,
                 MIN_TRANSFER_CONNECTIONS + static_cast<int>(mbps / MBPS_PER_EXTRA_CONNECTION));
    while (static_cast<int>(slots_.size()) < wanted) {
        add_connection();
    }
}

// The address libcurl connected to for the first connection that has one.
std::string TransferRun::server_address() const {
    for (const auto& slot : slots_) {
        const char* address = nullptr;
        if (curl_easy_getinfo(slot->request.handle(), CURLINFO_PRIMARY_IP, &address) == CURLE_OK &&
            address != nullptr && *address != '\0') {
            return address;
        }
    }
    return {};
}

double megabits_per_second(std::uint64_t bytes, double seconds) {
    return seconds > 0 ? static_cast<double>(bytes) * 8 / seconds / BITS_PER_MEGABIT : 0.0;
}

PhaseMeasurement TransferRun::run(
    const std::function<void(double)>& progress,
    const std::function<void(const ThroughputSample&)>& interval_recorded) {
    const auto start = Clock::now();
    const auto window_opens = start + plan_.discard;
    const auto deadline = window_opens + plan_.measure;
    const auto since_start = [&](Clock::time_point time) {
        return std::chrono::duration<double>(time - start).count();
    };
    std::optional<LatencyUnderLoad> probes;
    if (plan_.latency_probe) {
        probes.emplace(*plan_.latency_probe, settings_, plan_.latency_timeout,
                       plan_.latency_interval);
    }
    for (int i = 0; i < MIN_TRANSFER_CONNECTIONS; ++i) {
        add_connection();
    }
    std::optional<Sample> opened;
    Sample last{start, 0};
    RateIntervals intervals(PROGRESS_INTERVAL);
    std::optional<CountedWindow> settled;
    auto next_report = start + PROGRESS_INTERVAL;
    while (true) {
        resume_paused(Clock::now());
        perform_transfers(multi_);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                finish(private_owner<Slot>(message->easy_handle), message->data.result);
            }
        }
        if (probes) {
            probes->step(Clock::now());
        }
        const std::uint64_t total = count_moved_bytes();
        last = Sample{Clock::now(), total};
        if (!opened && last.time >= window_opens) {
            opened = last;
            open_window();
        }
        if (last.time >= deadline) {
            break;
        }
        if (last.time >= next_report) {
            // Reports missed during a stall are not made up one after another.
            while (next_report <= last.time) {
                next_report += PROGRESS_INTERVAL;
            }
            grow_connections(last);
            const auto interval = intervals.add({since_start(last.time), last.total});
            if (interval && interval_recorded) {
                interval_recorded(*interval);
            }
            // Refused uploads are accounted for against the fixed window only.
            if (interval && opened && last.time - start >= plan_.settle_min_phase &&
                !acceptance_.any_refused()) {
                settled = settled_window(intervals, probes, start, last.time);
                if (settled) {
                    break;
                }
            }
            if (progress) {
                const Sample& from = opened ? *opened : Sample{start, 0};
                progress(megabits_per_second(growth(from.total, last.total),
                                             since_start(last.time) - since_start(from.time)));
            }
        }
        const auto next_event =
            next_resume(std::min({opened ? deadline : window_opens, next_report, deadline}));
        auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_event - Clock::now());
        std::vector<curl_waitfd> probe_sockets;
        if (probes) {
            probe_sockets = probes->sockets();
            wait = std::min(wait, probes->longest_wait(Clock::now()));
        }
        wait_for_transfers(multi_, wait, settings_.stop, probe_sockets);
    }

    if (acceptance_.none_accepted()) {
        throw phase_failure(last_failure_);
    }
    // The settled span, or else the fixed window after the ramp-up.
    const CountedWindow window =
        settled.value_or(CountedWindow{opened->time, opened->total, opened->time});
    const std::uint64_t counted =
        acceptance_.running_requests_unproven(static_cast<int>(slots_.size()))
            ? 0
            : growth(window.bytes_at_start, last.total);
    if (counted == 0) {
        const auto fixed_window = std::chrono::duration<double>(plan_.measure).count();
        throw SpeedtestError(std::string(phase_name()) + " from " + plan_.host +
                             " moved no data in " + format_fixed(fixed_window, 1) + " s" +
                             (last_failure_.empty() ? "." : ": " + last_failure_));
    }
    const double seconds = std::chrono::duration<double>(last.time - window.rate_from).count();
    return PhaseMeasurement{
        static_cast<double>(counted) * 8 / seconds, intervals.samples(),
        probes ? probes->figure_since(window.latency_from, last.time) : LatencyFigure{},
        server_address()};
}

std::optional<TransferRun::CountedWindow> TransferRun::settled_window(
    const RateIntervals& intervals, const std::optional<LatencyUnderLoad>& probes,
    Clock::time_point start, Clock::time_point now) const {
    const auto rate_span = settled_span_start(intervals.counts(), plan_.settle_interval);
    if (!rate_span) {
        return std::nullopt;
    }
    const CountedBytes& from = intervals.counts()[*rate_span];
    const auto rate_from = start + std::chrono::duration_cast<Clock::duration>(
                                       std::chrono::duration<double>(from.seconds));
    if (!probes) {
        return CountedWindow{rate_from, from.bytes, rate_from};
    }
    // The latency counts over its own settled run when that began earlier:
    // under a deep queue its probes come seconds apart.
    const auto latency_run = probes->settled_since(now);
    if (!latency_run) {
        return std::nullopt;
    }
    return CountedWindow{rate_from, from.bytes, std::min(rate_from, *latency_run)};
}

}  // namespace

PhaseMeasurement measure_throughput(
    const TransferPlan& plan, const HttpsSettings& settings,
    const std::function<void(double mbps)>& progress,
    const std::function<void(const ThroughputSample&)>& interval_recorded) {
    return TransferRun(plan, settings).run(progress, interval_recorded);
}

}  // namespace site_assessment
