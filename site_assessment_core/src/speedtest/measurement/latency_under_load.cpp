/*
 * Measures latency with one reused request that has at most one probe out at a time. Each step()
 * drives libcurl, lets finish() turn an ended probe into a sample, then starts the next probe if
 * it is due. The caller waits between steps on sockets() for no longer than longest_wait().
 * figure_since() and settled_since() read the collected samples and also take account of the probe
 * still out, through waiting_ms().
 */
#include "speedtest/measurement/latency_under_load.hpp"

#include <algorithm>

#include "speedtest/client/multi_sockets.hpp"
#include "speedtest/measurement/latency_settling.hpp"

namespace site_assessment {

namespace {

double milliseconds_between(std::chrono::steady_clock::time_point from,
                            std::chrono::steady_clock::time_point to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

}  // namespace

LatencyUnderLoad::LatencyUnderLoad(LatencyProbeSpec spec, const HttpsSettings& settings,
                                   std::chrono::milliseconds request_timeout,
                                   std::chrono::milliseconds interval)
    : spec_(std::move(spec)),
      interval_(interval),
      multi_(shared_or_own_multi(settings.probe_multi, own_multi_)),
      request_(settings, SMALL_REPLY_CAP) {
    set_option(request_.handle(), CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout.count()));
}

void LatencyUnderLoad::step(Clock::time_point now) {
    perform_transfers(multi_);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg == CURLMSG_DONE) {
            // The result goes by value because libcurl's message does not survive its handle
            // leaving the multi, which finish() does first.
            finish(message->data.result, now);
        }
    }
    // The interval runs from start to start. At 300 ms, a probe that took 80 ms is followed 220 ms
    // after it ended, while one that took 450 ms is followed in the same step that takes it in.
    if (!in_flight_ && (probes_started_ == 0 || now >= started_ + interval_)) {
        request_.prepare(spec_.url(++probes_started_));
        request_.start_in(multi_);
        in_flight_ = true;
        started_ = now;
        // Gets the new probe going now instead of at the caller's next step.
        perform_transfers(multi_);
    }
}

void LatencyUnderLoad::finish(CURLcode result, Clock::time_point now) {
    request_.leave_multi();
    in_flight_ = false;
    if (result == CURLE_OPERATION_TIMEDOUT) {
        // libcurl's own clock says when it gave up; ours may have woken later.
        curl_off_t gave_up_after = 0;
        // libcurl reports microseconds, so 3,000,000 becomes 3000 ms; the caller's clock is only
        // the fallback.
        const double elapsed_ms =
            curl_easy_getinfo(request_.handle(), CURLINFO_TOTAL_TIME_T, &gave_up_after) == CURLE_OK
                ? static_cast<double>(gave_up_after) / 1000.0
                : milliseconds_between(started_, now);
        samples_.push_back(
            Sample{started_, {unanswered_probe_wait_ms(request_, elapsed_ms), true}});
        return;
    }
    if (!probe_failure(request_, result, spec_).empty()) {
        return;
    }
    if (const auto round_trip = probe_round_trip(request_, spec_).ms) {
        samples_.push_back(Sample{started_, {*round_trip, false}});
    }
}

std::optional<double> LatencyUnderLoad::waiting_ms(Clock::time_point now) const {
    return in_flight_ ? std::optional<double>(
                            unanswered_probe_wait_ms(request_, milliseconds_between(started_, now)))
                      : std::nullopt;
}

std::vector<curl_waitfd> LatencyUnderLoad::sockets() const {
    // None when libcurl cannot tell: the probe then moves on at the transfers' pace.
    return sockets_of(multi_);
}

std::chrono::milliseconds LatencyUnderLoad::longest_wait(Clock::time_point now) const {
    long curl_wants = -1;
    if (curl_multi_timeout(multi_, &curl_wants) != CURLM_OK) {
        curl_wants = -1;
    }
    // With a probe out, no start is due, so only libcurl's timer limits the wait. Otherwise the
    // remainder is rounded up: 0.4 ms cut down to 0 would make the caller spin until the probe is
    // due.
    auto wait = in_flight_
                    ? std::chrono::milliseconds::max()
                    : std::chrono::ceil<std::chrono::milliseconds>(started_ + interval_ - now);
    // libcurl gives -1 when it has no timer set, which must not shorten the wait.
    if (curl_wants >= 0) {
        wait = std::min(wait, std::chrono::milliseconds(curl_wants));
    }
    return std::max(wait, std::chrono::milliseconds(0));
}

LatencyFigure LatencyUnderLoad::figure_since(Clock::time_point from, Clock::time_point now) const {
    std::vector<LatencySample> kept;
    for (const auto& sample : samples_) {
        if (sample.started >= from) {
            kept.push_back(sample.latency);
        }
    }
    if (in_flight_ && started_ >= from) {
        kept.push_back(LatencySample{*waiting_ms(now), true});
    }
    return censored_median(kept);
}

std::optional<LatencyUnderLoad::Clock::time_point> LatencyUnderLoad::settled_since(
    Clock::time_point now) const {
    std::vector<LatencySample> finished;
    for (const auto& sample : samples_) {
        finished.push_back(sample.latency);
    }
    // The copy keeps the order of samples_, so the index found in it also picks the matching start
    // time.
    const auto start = latency_settled_run_start(finished, waiting_ms(now));
    return start ? std::optional<Clock::time_point>(samples_[*start].started) : std::nullopt;
}

}  // namespace site_assessment
