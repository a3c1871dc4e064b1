/*
 * Picks the test server with the lowest latency by probing all hosts at once from a single thread
 * over one curl multi handle. Each host has a Candidate holding its request, its tally of results
 * and the time its next probe is due. run_probes starts what is due, lets curl work, records what
 * has ended and sleeps until something is due again. It runs once for all hosts and, if more idle
 * samples are wanted, a second time in which only the winner still has probes to make.
 */
#include "speedtest/speedtest_net/latency_probes.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/client/units.hpp"
#include "speedtest/measurement/latency_statistics.hpp"
#include "speedtest/measurement/latency_tally.hpp"
#include "speedtest/speedtest_net/speedtest_net_directory.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int TIMED_PROBES = 5;
// Upper limit of a single wait, which applies when every unfinished candidate has a probe in
// flight and no start time is near.
constexpr std::chrono::milliseconds MAX_IDLE_WAIT{100};

// Curl keeps a raw pointer to this object as the handle's private data, so its address must not
// change; that is why the candidates are held through unique_ptr and not directly in the vector.
// host is declared before probe because probe is built from it, after host_name has been moved
// away.
struct Candidate {
    Candidate(std::string host_name, const HttpsSettings& settings)
        : host(std::move(host_name)),
          probe(speedtest_net_latency_probe(host)),
          request(settings, SMALL_REPLY_CAP) {}

    std::string host;
    LatencyProbeSpec probe;
    HttpsRequest request;
    // The second number is how many of the five timed probes can be lost while MIN_LATENCY_SAMPLES
    // are still left.
    LatencyTally tally{TIMED_PROBES, TIMED_PROBES - MIN_LATENCY_SAMPLES};
    bool in_flight = false;
    // Starts at the clock's epoch, so the first probe is due on the first pass.
    Clock::time_point next_probe{};
};

// Probes start an interval apart, or one after the other where a round trip
// takes longer: waiting out the interval after each reply would only add time.
void start_probe(CURLM* multi, Candidate& candidate, const LatencyPlan& plan) {
    // Counted from the start of the probe, not from its reply: at an interval of 100 ms, a 30 ms
    // round trip leaves 70 ms to wait and a 150 ms one leaves none.
    candidate.next_probe = Clock::now() + plan.probe_interval;
    candidate.request.prepare(
        candidate.probe.url(static_cast<unsigned long long>(candidate.tally.probes_made())));
    candidate.request.start_in(multi);
    candidate.in_flight = true;
}

void finish_probe(Candidate& candidate, CURLcode result) {
    // The same easy handle serves the next probe, and curl does not accept a handle that is still
    // in a multi.
    candidate.request.leave_multi();
    candidate.in_flight = false;
    candidate.tally.record(candidate.request, result, candidate.probe);
}

std::chrono::milliseconds time_to_next_probe(
    const std::vector<std::unique_ptr<Candidate>>& candidates) {
    const auto now = Clock::now();
    auto wait = MAX_IDLE_WAIT;
    for (const auto& candidate : candidates) {
        if (!candidate->tally.finished() && !candidate->in_flight) {
            // Rounded up, because 0.4 ms cut down to 0 would make the loop spin until the probe is
            // due.
            wait = std::min(
                wait, std::chrono::ceil<std::chrono::milliseconds>(candidate->next_probe - now));
        }
    }
    // A start time already past gives a negative wait, which becomes no wait.
    return std::max(wait, std::chrono::milliseconds(0));
}

std::string none_qualified(const std::vector<std::unique_ptr<Candidate>>& candidates) {
    std::string message = "None of the " + std::to_string(candidates.size()) +
                          " nearest speed-test servers answered the latency test:";
    for (const auto& candidate : candidates) {
        message += " " + candidate->host + ": " + candidate->tally.last_failure() + ";";
    }
    // Replaces the semicolon after the last host, so the list closes as a sentence.
    message.back() = '.';
    return message;
}

// Probes until every candidate has made the probes it wants or cannot qualify.
void run_probes(CURLM* multi, std::vector<std::unique_ptr<Candidate>>& candidates,
                const LatencyPlan& plan, const std::stop_token& stop) {
    const auto unfinished = [&] {
        return std::any_of(candidates.begin(), candidates.end(),
                           [](const auto& c) { return !c->tally.finished(); });
    };
    while (unfinished()) {
        const auto now = Clock::now();
        for (auto& candidate : candidates) {
            if (!candidate->tally.finished() && !candidate->in_flight &&
                now >= candidate->next_probe) {
                start_probe(multi, *candidate, plan);
            }
        }
        perform_transfers(multi);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            // The result is passed by value, since curl's message is no longer valid once its
            // handle has left the multi.
            finish_probe(private_owner<Candidate>(message->easy_handle), message->data.result);
        }
        // Asked again because the replies just read may have completed the last tally; waiting
        // then would only delay the return.
        if (unfinished()) {
            wait_for_transfers(multi, time_to_next_probe(candidates), stop);
        }
    }
}

}  // namespace

LatencyProbeSpec speedtest_net_latency_probe(const std::string& host) {
    return LatencyProbeSpec{
        [host](unsigned long long counter) {
            return "https://" + host + "/speedtest/latency.txt?x=" + cache_busting_stamp(counter);
        },
        [](const HttpsRequest& reply) {
            // An empty text means the reply is good; otherwise the text is the reason it is not.
            return is_latency_reply(reply.body())
                       ? std::string()
                       : std::string("the latency reply does not begin with \"test=test\"");
        },
        {},
    };
}

LatencyChoice choose_lowest_latency(const std::vector<std::string>& hosts,
                                    const HttpsSettings& settings, const LatencyPlan& plan) {
    if (hosts.empty()) {
        throw SpeedtestError("The speed-test server list names no usable server.");
    }
    MultiHandle own_multi;  // outlives the requests
    CURLM* const multi = shared_or_own_multi(settings.multi, own_multi);
    std::vector<std::unique_ptr<Candidate>> candidates;
    for (const auto& host : hosts) {
        candidates.push_back(std::make_unique<Candidate>(host, settings));
        CURL* handle = candidates.back()->request.handle();
        set_option(handle, CURLOPT_PRIVATE, candidates.back().get());
        set_option(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(plan.request_timeout.count()));
    }
    run_probes(multi, candidates, plan, settings.stop);

    std::optional<std::size_t> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& samples = candidates[i]->tally.samples_ms();
        // Too few samples rule a host out before its median is looked at. The strict comparison
        // keeps the earlier host on a tie: medians of 20, 15 and 15 ms choose index 1.
        if (static_cast<int>(samples.size()) >= MIN_LATENCY_SAMPLES &&
            (!best || median(samples) < median(candidates[*best]->tally.samples_ms()))) {
            best = i;
        }
    }
    if (!best) {
        throw SpeedtestError(none_qualified(candidates), "no server answered the latency test");
    }

    // The idle samples: more of the same on the winner's kept-alive connection.
    LatencyTally& winner = candidates[*best]->tally;
    // With 20 idle samples wanted and 4 taken, 16 are missing; zero or less means the winner
    // already has enough.
    const int missing = plan.idle_samples - static_cast<int>(winner.samples_ms().size());
    if (missing > 0 && winner.can_still_qualify()) {
        winner.want_more(missing);
        // The first run ended only when every tally was finished, so passing all candidates again
        // probes just the winner, whose tally was reopened above.
        run_probes(multi, candidates, plan, settings.stop);
    }
    return LatencyChoice{*best, winner.samples_ms()};
}

}  // namespace site_assessment
