/*
 * Measures round trips to several hosts side by side and picks the one with the lowest median.
 * Each candidate owns one request and has at most one probe in flight. A single thread runs the
 * loop: it starts the probes that are due, drives the transfers, books each result in its
 * candidate and waits until there is more to do. The loop runs once for all candidates, then again
 * for the winner alone if more idle samples are wanted.
 */
#include "speedtest/latency_probes.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/latency_probe_spec.hpp"
#include "speedtest/latency_statistics.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARM_UP_PROBES = 1;
constexpr int TIMED_PROBES = 5;
constexpr int MIN_VALID_SAMPLES = 3;
constexpr std::chrono::milliseconds MAX_IDLE_WAIT{100};

// Lives behind a unique_ptr because its curl handle stores its address to find the way back from a
// finished transfer.
struct Candidate {
    Candidate(std::string host_name, const HttpsSettings& settings)
        : host(std::move(host_name)),
          probe(speedtest_net_latency_probe(host)),
          request(settings, SMALL_REPLY_CAP) {}

    // With 5 timed probes and 3 samples needed, 2 may be invalid; the third rules the candidate
    // out.
    bool can_still_qualify() const { return invalid <= TIMED_PROBES - MIN_VALID_SAMPLES; }

    // Must stay declared before probe, which is built from it: members are initialized in the
    // order of declaration.
    std::string host;
    LatencyProbeSpec probe;
    HttpsRequest request;
    // Raised for the winner when it has to supply more idle samples.
    int probes_wanted = WARM_UP_PROBES + TIMED_PROBES;
    int probes_started = 0;
    int invalid = 0;
    bool in_flight = false;
    bool finished = false;
    std::vector<double> samples_ms;
    std::string last_failure;
    // The clock's zero point, so the first probe is due at once.
    Clock::time_point next_probe{};
};

void start_probe(CURLM* multi, Candidate& candidate) {
    candidate.request.prepare(
        candidate.probe.url(static_cast<unsigned long long>(candidate.probes_started)));
    candidate.request.start_in(multi);
    candidate.in_flight = true;
    // Counted after the URL has taken the old value: the warm-up is probe 0 in its URL, while
    // finish_probe sees a count of 1 for it.
    ++candidate.probes_started;
}

void finish_probe(Candidate& candidate, CURLcode result, const LatencyPlan& plan) {
    candidate.request.leave_multi();
    candidate.in_flight = false;
    // The pause runs from the end of this reply, not from the start of the probe, so a slow server
    // is probed less often.
    candidate.next_probe = Clock::now() + plan.probe_interval;
    const std::string failure = probe_failure(candidate.request, result, candidate.probe);
    const bool warm_up = candidate.probes_started <= WARM_UP_PROBES;
    if (!failure.empty()) {
        candidate.last_failure = failure;
        // A server that fails its first probe is not worth waiting for.
        candidate.invalid += warm_up ? TIMED_PROBES : 1;
    } else if (!warm_up) {
        if (const auto round_trip = probe_round_trip_ms(candidate.request, candidate.probe)) {
            candidate.samples_ms.push_back(*round_trip);
        } else {
            // A reply that passed but could not be timed uses up one of the allowed failures. It
            // leaves last_failure alone, so the final message may have to fall back on "too few
            // valid replies".
            ++candidate.invalid;
        }
    }
    candidate.finished =
        !candidate.can_still_qualify() || candidate.probes_started == candidate.probes_wanted;
}

std::chrono::milliseconds time_to_next_probe(const std::vector<std::unique_ptr<Candidate>>& candidates) {
    const auto now = Clock::now();
    auto wait = MAX_IDLE_WAIT;
    for (const auto& candidate : candidates) {
        if (!candidate->finished && !candidate->in_flight) {
            // Rounded up, because 0.4 ms left would otherwise become a wait of 0 and the loop
            // would spin until the probe is due. An overdue probe gives a negative time, which the
            // last line raises to 0.
            wait = std::min(wait, std::chrono::ceil<std::chrono::milliseconds>(candidate->next_probe - now));
        }
    }
    return std::max(wait, std::chrono::milliseconds(0));
}

std::string none_qualified(const std::vector<std::unique_ptr<Candidate>>& candidates) {
    std::string message = "None of the " + std::to_string(candidates.size()) +
                          " nearest speed-test servers answered the latency test:";
    for (const auto& candidate : candidates) {
        message += " " + candidate->host + ": " +
                   (candidate->last_failure.empty() ? "too few valid replies" : candidate->last_failure) + ";";
    }
    // Turns the last ";" into the full stop. The text is never empty here, since it starts with a
    // fixed sentence.
    message.back() = '.';
    return message;
}

// Probes until every candidate has made the probes it wants or cannot qualify.
void run_probes(CURLM* multi, std::vector<std::unique_ptr<Candidate>>& candidates,
                const LatencyPlan& plan) {
    const auto unfinished = [&] {
        return std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c->finished; });
    };
    while (unfinished()) {
        const auto now = Clock::now();
        for (auto& candidate : candidates) {
            // The in-flight check keeps a candidate's probes one after another, so they do not
            // compete with each other and the request is free to be prepared anew.
            if (!candidate->finished && !candidate->in_flight && now >= candidate->next_probe) {
                start_probe(multi, *candidate);
            }
        }
        perform_transfers(multi);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // The result is passed by value because the message is no longer valid once
            // finish_probe takes the handle out of the multi handle.
            finish_probe(private_owner<Candidate>(message->easy_handle), message->data.result, plan);
        }
        // Asked again because the results just read may have finished the last candidate, and then
        // there is nothing to wait for.
        if (unfinished()) {
            wait_for_transfers(multi, time_to_next_probe(candidates));
        }
    }
}

}  // namespace

LatencyChoice choose_lowest_latency(const std::vector<std::string>& hosts,
                                    const HttpsSettings& settings, const LatencyPlan& plan) {
    if (hosts.empty()) {
        throw SpeedtestError("The speed-test server list names no usable server.");
    }
    const MultiHandle multi = make_multi_handle();  // outlives the requests
    std::vector<std::unique_ptr<Candidate>> candidates;
    for (const auto& host : hosts) {
        candidates.push_back(std::make_unique<Candidate>(host, settings));
        CURL* handle = candidates.back()->request.handle();
        // The pointer stays good while the vector grows: growth moves the unique_ptrs, not the
        // candidates they own.
        set_option(handle, CURLOPT_PRIVATE, candidates.back().get());
        set_option(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(plan.request_timeout.count()));
    }
    run_probes(multi.get(), candidates, plan);

    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& samples = candidates[i]->samples_ms;
        // The comparison is strict, so a tie goes to the host listed first: medians of 12, 9 and 9
        // choose index 1.
        if (static_cast<int>(samples.size()) >= MIN_VALID_SAMPLES &&
            (!best || median(samples) < median(candidates[*best]->samples_ms))) {
            best = i;
        }
    }
    if (!best) {
        throw SpeedtestError(none_qualified(candidates), "no server answered the latency test");
    }

    // The idle samples: more of the same on the winner's kept-alive connection.
    Candidate& winner = *candidates[*best];
    // The samples already taken count: with 20 wanted and 5 in hand, 15 are missing, and after 6
    // started probes probes_wanted becomes 21.
    const int missing = plan.idle_samples - static_cast<int>(winner.samples_ms.size());
    if (missing > 0 && winner.can_still_qualify()) {
        winner.probes_wanted = winner.probes_started + missing;
        winner.finished = false;
        // The others are still finished, so only the winner is probed, with no second warm-up. Its
        // invalid count carries over, so further failures can end this round early and leave fewer
        // samples than planned.
        run_probes(multi.get(), candidates, plan);
    }
    // Candidates were added in the order of hosts, so the index fits the caller's list too.
    return LatencyChoice{*best, winner.samples_ms};
}

}  // namespace site_assessment
