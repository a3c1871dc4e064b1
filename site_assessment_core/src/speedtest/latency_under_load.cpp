/*
 * Sends small probe requests one at a time on a multi handle of its own and keeps the round trip
 * and start time of those that succeed. The caller's loop alternates between step, which collects
 * a finished probe and starts one that is due, and a wait built from sockets and longest_wait. No
 * thread runs here, so probes are driven only from within step. median_since reads the samples
 * gathered so far.
 */
#include "speedtest/latency_under_load.hpp"

#include <sys/select.h>

#include <algorithm>

#include "speedtest/latency_statistics.hpp"

namespace site_assessment {

LatencyUnderLoad::LatencyUnderLoad(LatencyProbeSpec spec, const HttpsSettings& settings,
                                   std::chrono::milliseconds request_timeout,
                                   std::chrono::milliseconds interval)
    : spec_(std::move(spec)),
      interval_(interval),
      multi_(make_multi_handle()),
      request_(settings, SMALL_REPLY_CAP) {
    set_option(request_.handle(), CURLOPT_TIMEOUT_MS, static_cast<long>(request_timeout.count()));
}

void LatencyUnderLoad::step(Clock::time_point now) {
    perform_transfers(multi_.get());
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(multi_.get(), &queued)) {
        if (message->msg != CURLMSG_DONE) {
            continue;
        }
        request_.leave_multi();
        in_flight_ = false;
        if (probe_failure(request_, message->data.result, spec_).empty()) {
            if (const auto round_trip = probe_round_trip_ms(request_, spec_)) {
                samples_.push_back(Sample{started_, *round_trip});
            }
        }
    }
    // The count lets the first probe start in the first step, without relying on started_, which
    // no probe has set yet. With an interval of 300 ms, a probe that ends after 120 ms is followed
    // at 300 ms, and one that ends after 450 ms is followed in the same step.
    if (!in_flight_ && (probes_started_ == 0 || now >= started_ + interval_)) {
        request_.prepare(spec_.url(++probes_started_));
        request_.start_in(multi_.get());
        in_flight_ = true;
        started_ = now;
        // Drives the new transfer before the caller asks for sockets and waits; otherwise it would
        // first move at the next step.
        perform_transfers(multi_.get());
    }
}

std::vector<curl_waitfd> LatencyUnderLoad::sockets() const {
    fd_set read_set;
    fd_set write_set;
    fd_set error_set;
    FD_ZERO(&read_set);
    FD_ZERO(&write_set);
    FD_ZERO(&error_set);
    int highest = -1;
    std::vector<curl_waitfd> sockets;
    if (curl_multi_fdset(multi_.get(), &read_set, &write_set, &error_set, &highest) != CURLM_OK) {
        return sockets;  // the probe then moves on at the transfers' pace
    }
    // highest stays -1 when libcurl has no socket to report, and the list is then empty.
    for (int fd = 0; fd <= highest; ++fd) {
        short events = 0;
        if (FD_ISSET(fd, &read_set)) {
            events |= CURL_WAIT_POLLIN;
        }
        if (FD_ISSET(fd, &write_set)) {
            events |= CURL_WAIT_POLLOUT;
        }
        if (events != 0) {
            sockets.push_back(curl_waitfd{fd, events, 0});
        }
    }
    return sockets;
}

std::chrono::milliseconds LatencyUnderLoad::longest_wait(Clock::time_point now) const {
    long curl_wants = -1;
    if (curl_multi_timeout(multi_.get(), &curl_wants) != CURLM_OK) {
        curl_wants = -1;
    }
    // A probe in flight sets no deadline of its own, so without a libcurl timer the result is
    // milliseconds::max() and the caller must apply its own limit. Rounding up avoids waking just
    // before a probe is due; an overdue one gives a negative wait, raised to 0 below.
    auto wait = in_flight_
                    ? std::chrono::milliseconds::max()
                    : std::chrono::ceil<std::chrono::milliseconds>(started_ + interval_ - now);
    if (curl_wants >= 0) {
        wait = std::min(wait, std::chrono::milliseconds(curl_wants));
    }
    return std::max(wait, std::chrono::milliseconds(0));
}

std::optional<double> LatencyUnderLoad::median_since(Clock::time_point from) const {
    std::vector<double> kept;
    for (const auto& sample : samples_) {
        if (sample.started >= from) {
            kept.push_back(sample.round_trip_ms);
        }
    }
    // median needs at least one value, so an empty selection must not reach it.
    return kept.empty() ? std::nullopt : std::optional<double>(median(kept));
}

}  // namespace site_assessment
