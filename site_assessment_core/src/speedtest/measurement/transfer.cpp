/*
 * Measures one download or upload phase by keeping several HTTPS requests running on one libcurl
 * multi handle and issuing them anew as they end. A single loop moves data, samples the bytes,
 * time and loss so far, reports at intervals and sleeps until the next event. Reports may add
 * connections, and end the phase early once its rate has settled; otherwise it runs to its
 * deadline. The result is the growth from the start of the counted window to the last sample,
 * which leaves the ramp-up out. Latency probes, where the plan has one, are stepped in the same
 * loop.
 */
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
#include "speedtest/client/loss_figure.hpp"
#include "speedtest/client/loss_tally.hpp"
#include "speedtest/client/multi_sockets.hpp"
#include "speedtest/client/units.hpp"
#include "speedtest/client/waiting_bytes.hpp"
#include "speedtest/measurement/rate_intervals.hpp"
#include "speedtest/measurement/upload_acceptance.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// The connection count follows the rate over at most this much recent time, so it reacts to the
// current speed and not to the average since the start.
constexpr std::chrono::milliseconds GROWTH_RATE_SPAN{1'000};

// Incompressible bytes, made once per upload phase and sent over and over.
std::vector<char> random_upload_source() {
    std::vector<char> bytes(UPLOAD_SOURCE_BYTES);
    fill_random_bytes(std::as_writable_bytes(std::span(bytes)), "preparing the upload");
    return bytes;
}

// One connection's request and its byte counts. libcurl holds plain pointers to a slot, so it must
// keep its address while the list of slots grows; that is why slots are allocated one by one.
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
    // Grows over all requests of the slot and is not reset between them; differences from the
    // marks below give the share of one request or of the window.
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
    // Unsigned subtraction would wrap to a huge number when the count fell.
    return later > earlier ? later - earlier : 0;
}

// libcurl calls this for the next part of the body. It gives no more than the rest of the declared
// length, and returns 0, the end of the body, once that is used up.
std::size_t on_upload_read(char* buffer, std::size_t size, std::size_t count, void* user_data) {
    auto& slot = *static_cast<Slot*>(user_data);
    std::size_t wanted = std::min<std::uint64_t>(size * count, slot.body_left);
    const std::size_t total = wanted;
    while (wanted > 0) {
        // The source is read as a ring: with 100 bytes, offset 90 and 30 wanted, it copies 10,
        // then 20 from the front, and leaves the offset at 20. An empty source would never
        // advance.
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

// Holds the state of one phase and serves for one run. It keeps references to the plan and the
// settings, so both must outlive it.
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
            // The empty Expect header stops libcurl from asking for a "100 Continue" and waiting
            // for it before it sends the body.
            headers_ = {"Content-Type: application/octet-stream", "Expect:"};
        }
    }

    PhaseMeasurement run(const std::function<void(double)>& progress,
                         const std::function<void(const ThroughputSample&)>& interval_recorded);

  private:
    // The total and the loss counts are taken together, so a window between two samples covers the
    // same stretch for both.
    struct Sample {
        Clock::time_point time;
        std::uint64_t total;
        LossCounters loss;
    };
    // Where the counted window begins: for the rate, with the total and the
    // loss counts there, and for the latency.
    struct CountedWindow {
        Clock::time_point rate_from;
        std::uint64_t bytes_at_start;
        Clock::time_point latency_from;
        LossCounters loss_at_start;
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
    void begin();
    void step_transfers();
    void take_sample();
    bool report(const std::function<void(double)>& progress,
                const std::function<void(const ThroughputSample&)>& interval_recorded);
    void wait_for_next_event();
    PhaseMeasurement measurement() const;
    std::optional<CountedWindow> settled_window() const;
    double seconds_since_start(Clock::time_point time) const {
        return std::chrono::duration<double>(time - start_).count();
    }
    LossCounters loss_totals() const;
    std::optional<LossFigure> window_loss(const CountedWindow& window) const;
    void note_arrivals(const std::vector<WaitingBytes::Reading>& readings);

    const TransferPlan& plan_;
    const HttpsSettings& settings_;
    DeliveredBytes delivered_;  // outlives the connections, which report closing to it
    WaitingBytes waiting_;      // download only
    MultiHandle own_multi_;     // for uploads, or when the settings name none; outlives the slots
    // Set from own_multi_ in the constructor, so it has to be declared after it.
    CURLM* multi_;
    std::vector<char> source_;
    std::vector<std::string> headers_;
    std::vector<std::unique_ptr<Slot>> slots_;
    std::uint64_t requests_issued_ = 0;
    // Counts over all connections for the whole phase; a request that succeeds does not lower it.
    int failed_requests_ = 0;
    int ended_without_data_ = 0;
    bool window_open_ = false;
    UploadAcceptance acceptance_;
    std::string last_failure_;
    std::deque<Sample> recent_;
    // Where the phase stands.
    Clock::time_point start_{};
    Clock::time_point window_opens_{};
    Clock::time_point deadline_{};
    Clock::time_point next_report_{};
    // Empty during the ramp-up, then the first sample of the fixed window.
    std::optional<Sample> opened_;
    Sample last_{};
    RateIntervals intervals_{PROGRESS_INTERVAL};
    std::optional<CountedWindow> settled_;
    std::optional<LatencyUnderLoad> probes_;
    // The loss counts at each of intervals_' counts, the first at the start.
    std::vector<LossCounters> loss_at_counts_{LossCounters{}};
    LossTally arrivals_;  // download only: the segments that arrived
};

void TransferRun::add_connection() {
    slots_.push_back(std::make_unique<Slot>(settings_, headers_));
    Slot& slot = *slots_.back();
    CURL* handle = slot.request.handle();
    // Lets the loop find the slot again from the bare handle when libcurl reports the request as
    // done.
    set_option(handle, CURLOPT_PRIVATE, &slot);
    if (plan_.direction == TransferDirection::upload) {
        slot.source = &source_;
        set_option(handle, CURLOPT_POST, 1L);
        set_option(handle, CURLOPT_READFUNCTION, &on_upload_read);
        set_option(handle, CURLOPT_READDATA, &slot);
        // Must equal the body_left that issue() sets: the callback would otherwise end the body
        // before or after the length that the server was told.
        set_option(handle, CURLOPT_POSTFIELDSIZE_LARGE,
                   static_cast<curl_off_t>(TRANSFER_REQUEST_BYTES));
        delivered_.watch(handle);
    }
    issue(slot);
}

void TransferRun::issue(Slot& slot) {
    // The number goes up with each request, so that no two share a stamp and a cache has no stored
    // reply to give.
    slot.request.prepare(plan_.request_url(cache_busting_stamp(++requests_issued_)));
    slot.body_left = TRANSFER_REQUEST_BYTES;
    // Marks where this request starts in the slot's running count; finish() subtracts it to see
    // whether the request itself moved anything.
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
        const auto readings = read_receive_counters(sockets_of(multi_));
        note_arrivals(readings);
        return total + waiting_.update(readings);
    }
    // For uploads the handed-over total goes through delivered_, since bytes libcurl has taken may
    // still wait in a send buffer. Refused bytes come off after that: 12 MB less 5 MB refused
    // counts as 7 MB, and the result stops at 0.
    return growth(acceptance_.refused_bytes(), delivered_.update(total));
}

void TransferRun::finish(Slot& slot, CURLcode result) {
    // libcurl needs a handle taken out of the multi handle before it can be added again, which
    // issue() does below.
    slot.request.leave_multi();
    std::string failure = slot.request.failure(result);
    // Comes before the failure count, because the text of a thrown phase failure depends on
    // whether an upload was accepted.
    if (plan_.direction == TransferDirection::upload) {
        note_upload_answer(slot, failure.empty());
    }
    const std::uint64_t moved = moved_by(slot) - slot.moved_at_request_start;
    // Download bytes of a 2xx reply count as they arrive; upload bytes only
    // with the server's acceptance.
    const bool carried_data =
        moved > 0 && (plan_.direction == TransferDirection::download || failure.empty());
    // A good status with an empty body is a failure too; otherwise such replies could be requested
    // without end.
    if (failure.empty() && !carried_data) {
        failure = "the reply carried no data";
    }
    if (!failure.empty()) {
        last_failure_ = failure;
        // The phase bears MAX_FAILED_REQUESTS failures; the next one ends it.
        if (++failed_requests_ > MAX_FAILED_REQUESTS) {
            throw phase_failure(failure);
        }
    }
    // A download that broke off after some bytes counts as failed above, yet starts again at once,
    // because the server does deliver. Requests that brought nothing wait first.
    if (carried_data) {
        issue(slot);
    } else {
        pause_before_reissue(slot);
    }
}

void TransferRun::note_upload_answer(const Slot& slot, bool accepted) {
    // Bytes sent before the window opened do not belong to it. With the request begun at 10 MB,
    // the window opened at 14 MB and 25 MB handed over, 11 MB are noted; before the window opens,
    // 0.
    const std::uint64_t sent_from =
        std::max(slot.moved_at_request_start, slot.handed_at_window_open);
    using Answer = UploadAcceptance::Answer;
    // Status 0 means that no reply came, as when the connection broke; that is kept apart from a
    // server that answered and refused.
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

// Sets a time and returns, so the other connections go on meanwhile; resume_paused() issues the
// request later.
void TransferRun::pause_before_reissue(Slot& slot) {
    // The pause doubles with each fruitless request of the phase, whichever connection it was on:
    // factors 1, 2, 4, 8, up to LONGEST_RETRY_PAUSE. The limit of 16 keeps the shift within an
    // int.
    const int doublings = std::min(ended_without_data_++, 16);
    slot.resume_at =
        Clock::now() + std::min(FIRST_RETRY_PAUSE * (1 << doublings), LONGEST_RETRY_PAUSE);
}

void TransferRun::resume_paused(Clock::time_point now) {
    for (const auto& slot : slots_) {
        if (slot->resume_at && *slot->resume_at <= now) {
            // Cleared before the issue, so that the next turn does not start a running request a
            // second time.
            slot->resume_at.reset();
            issue(*slot);
        }
    }
}

// The earliest pending re-issue, or the given time when that comes first or nothing is paused.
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
        // Slots added later keep 0 here, so for them the start of the request is the mark that
        // counts.
        slot->handed_at_window_open = slot->handed_over;
    }
}

void TransferRun::grow_connections(const Sample& now) {
    recent_.push_back(now);
    // The sample just added has age 0 and stays, so the front exists even after a long stall.
    while (now.time - recent_.front().time > GROWTH_RATE_SPAN) {
        recent_.pop_front();
    }
    const double seconds = std::chrono::duration<double>(now.time - recent_.front().time).count();
    // On the first call the new sample is also the oldest, and there is no rate yet.
    if (seconds <= 0) {
        return;
    }
    const double mbps = static_cast<double>(growth(recent_.front().total, now.total)) * 8 /
                        seconds / BITS_PER_MEGABIT;
    // The cast rounds down: at 2.9 times MBPS_PER_EXTRA_CONNECTION two connections are added to
    // the minimum. A lower rate later closes none.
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
    begin();
    while (true) {
        step_transfers();
        take_sample();
        // The deadline is tested first, so the turn that reaches it makes no further report. Both
        // ways out leave last_ as the end of the counted window.
        if (last_.time >= deadline_ ||
            (last_.time >= next_report_ && report(progress, interval_recorded))) {
            break;
        }
        wait_for_next_event();
    }
    return measurement();
}

void TransferRun::begin() {
    // The clock starts before the connections are made, so connecting falls into the ramp-up and
    // shortens it.
    start_ = Clock::now();
    window_opens_ = start_ + plan_.discard;
    deadline_ = window_opens_ + plan_.measure;
    next_report_ = start_ + PROGRESS_INTERVAL;
    last_ = Sample{start_, 0, {}};
    if (plan_.latency_probe) {
        probes_.emplace(*plan_.latency_probe, settings_, plan_.latency_timeout,
                        plan_.latency_interval);
    }
    for (int i = 0; i < MIN_TRANSFER_CONNECTIONS; ++i) {
        add_connection();
    }
}

void TransferRun::step_transfers() {
    // Comes before the transfers are driven, so a request whose pause has ended starts in this
    // same turn.
    resume_paused(Clock::now());
    perform_transfers(multi_);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            // The message is no longer valid once its handle leaves the multi handle, which
            // finish() does first; the result is therefore passed by value.
            finish(private_owner<Slot>(message->easy_handle), message->data.result);
        }
    }
    if (probes_) {
        probes_->step(Clock::now());
    }
}

void TransferRun::take_sample() {
    const std::uint64_t total = count_moved_bytes();
    last_ = Sample{Clock::now(), total, loss_totals()};
    // The window opens at the first sample on or after its scheduled time, and its real time is
    // kept. If ramp-up ends at 2.00 s and the sample comes at 2.03 s, both bytes and seconds count
    // from 2.03 s.
    if (!opened_ && last_.time >= window_opens_) {
        opened_ = last_;
        open_window();
    }
}

// More connections, the interval's rate, the live rate; true once the
// phase has settled.
bool TransferRun::report(const std::function<void(double)>& progress,
                         const std::function<void(const ThroughputSample&)>& interval_recorded) {
    // Reports missed during a stall are not made up one after another.
    while (next_report_ <= last_.time) {
        // After a stall from 1.0 s to 1.7 s with reports 0.25 s apart, for instance, this skips to
        // 1.75 s.
        next_report_ += PROGRESS_INTERVAL;
    }
    grow_connections(last_);
    if (const auto interval = intervals_.add({seconds_since_start(last_.time), last_.total})) {
        // Added only when the interval was kept, so that an index into the counts finds the loss
        // at the same moment; settled_window() relies on that.
        loss_at_counts_.push_back(last_.loss);
        if (interval_recorded) {
            interval_recorded(*interval);
        }
        // Refused uploads are accounted for against the fixed window only.
        if (opened_ && last_.time - start_ >= plan_.settle_min_phase &&
            !acceptance_.any_refused()) {
            // Reached only with opened_ set, which measurement() needs even for a settled phase.
            settled_ = settled_window();
            if (settled_) {
                return true;
            }
        }
    }
    if (progress) {
        // During the ramp-up the live rate is the average since the start; from then on it is the
        // average over the window, so it jumps when the window opens.
        const Sample& from = opened_ ? *opened_ : Sample{start_, 0, {}};
        progress(
            megabits_per_second(growth(from.total, last_.total),
                                seconds_since_start(last_.time) - seconds_since_start(from.time)));
    }
    return false;
}

void TransferRun::wait_for_next_event() {
    const auto next_event =
        next_resume(std::min({opened_ ? deadline_ : window_opens_, next_report_, deadline_}));
    // Rounded up, because a wait cut to 0 ms just before the event would make the loop spin until
    // it came.
    auto wait = std::chrono::ceil<std::chrono::milliseconds>(next_event - Clock::now());
    std::vector<curl_waitfd> probe_sockets;
    if (probes_) {
        // The probes' sockets join the wait, so that a reply wakes the loop and is timed on
        // arrival, not at the next event of the transfers.
        probe_sockets = probes_->sockets();
        wait = std::min(wait, probes_->longest_wait(Clock::now()));
    }
    wait_for_transfers(multi_, wait, settings_.stop, probe_sockets);
}

// Needs opened_ to be set, even when settled_ is, since the fallback is built in either case. The
// loop ensures it: the sample that reaches the deadline also opens the window if nothing did
// before.
PhaseMeasurement TransferRun::measurement() const {
    if (acceptance_.none_accepted()) {
        throw phase_failure(last_failure_);
    }
    // The settled span, or else the fixed window after the ramp-up.
    const CountedWindow window = settled_.value_or(
        CountedWindow{opened_->time, opened_->total, opened_->time, opened_->loss});
    // Upload bytes of requests still running have no answer yet; when the acceptance record finds
    // them unproven for this many connections, nothing counts and the phase fails below.
    const std::uint64_t counted =
        acceptance_.running_requests_unproven(static_cast<int>(slots_.size()))
            ? 0
            : growth(window.bytes_at_start, last_.total);
    // Also catches a stall so long that one sample both opened and closed the window, which would
    // otherwise divide by zero seconds.
    if (counted == 0) {
        const auto fixed_window = std::chrono::duration<double>(plan_.measure).count();
        throw SpeedtestError(std::string(phase_name()) + " from " + plan_.host +
                             " moved no data in " + format_fixed(fixed_window, 1) + " s" +
                             (last_failure_.empty() ? "." : ": " + last_failure_));
    }
    // Uses the time that really passed, not the planned length: 10,000,000 bytes over 8.1 s give
    // about 9.88 million bits per second.
    const double seconds = std::chrono::duration<double>(last_.time - window.rate_from).count();
    return PhaseMeasurement{
        static_cast<double>(counted) * 8 / seconds, intervals_.samples(),
        probes_ ? probes_->figure_since(window.latency_from, last_.time) : LatencyFigure{},
        server_address(), window_loss(window)};
}

// Puts both directions into one shape: segments arrived with gaps opened for a download, the
// retransmission counts for an upload.
LossCounters TransferRun::loss_totals() const {
    return plan_.direction == TransferDirection::download
               ? LossCounters{arrivals_.totals().counted, waiting_.gaps_opened()}
               : delivered_.retransmissions().totals();
}

// The loss over the window, where the system counted it.
std::optional<LossFigure> TransferRun::window_loss(const CountedWindow& window) const {
    // Both ends are running totals, so losses of the ramp-up drop out.
    const LossCounters counts = counted_between(window.loss_at_start, last_.loss);
    if (plan_.direction == TransferDirection::upload) {
        return delivered_.retransmissions().counted_any()
                   ? loss_figure(counts, delivered_.retransmission_method())
                   : std::nullopt;
    }
    // Without any count the loss is absent, which differs from a measured loss of zero.
    return arrivals_.counted_any() ? loss_figure(counts, GAPS_IN_ARRIVAL) : std::nullopt;
}

// Segments of each socket that arrived, where the system counts those that
// came out of order (and so the gaps).
void TransferRun::note_arrivals(const std::vector<WaitingBytes::Reading>& readings) {
    for (const auto& [socket, counters] : readings) {
        if (counters.counts_out_of_order) {
            // The lossy part stays 0 here because the gaps come from waiting_; loss_totals() joins
            // the two.
            arrivals_.update(static_cast<std::uint64_t>(socket),
                             LossCounters{counters.data_segments, 0});
        }
    }
}

// Nothing unless the rate has settled and, where probes run, the latency too; the phase then goes
// on.
std::optional<TransferRun::CountedWindow> TransferRun::settled_window() const {
    const auto rate_span = settled_span_start(intervals_.counts(), plan_.settle_interval);
    if (!rate_span) {
        return std::nullopt;
    }
    const CountedBytes& from = intervals_.counts()[*rate_span];
    const LossCounters& loss_from = loss_at_counts_[*rate_span];
    // Counts hold seconds since the start, while the probes and the final rate need a point on the
    // clock.
    const auto rate_from = start_ + std::chrono::duration_cast<Clock::duration>(
                                        std::chrono::duration<double>(from.seconds));
    if (!probes_) {
        return CountedWindow{rate_from, from.bytes, rate_from, loss_from};
    }
    // The latency counts over its own settled run when that began earlier:
    // under a deep queue its probes come seconds apart.
    const auto latency_run = probes_->settled_since(last_.time);
    if (!latency_run) {
        return std::nullopt;
    }
    // With the rate settled from 4.0 s and the latency from 2.5 s, bytes and loss count from 4.0
    // s, the latency from 2.5 s.
    return CountedWindow{rate_from, from.bytes, std::min(rate_from, *latency_run), loss_from};
}

}  // namespace

// The run is a temporary, so its connections are gone when this returns; a failed phase leaves as
// an exception, without a partial result.
PhaseMeasurement measure_throughput(
    const TransferPlan& plan, const HttpsSettings& settings,
    const std::function<void(double mbps)>& progress,
    const std::function<void(const ThroughputSample&)>& interval_recorded) {
    return TransferRun(plan, settings).run(progress, interval_recorded);
}

}  // namespace site_assessment
