#include "speedtest/latency_probes.hpp"

#include <algorithm>
#include <memory>
#include <optional>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/speedtest_net_directory.hpp"
#include "speedtest/units.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int WARM_UP_PROBES = 1;
constexpr int TIMED_PROBES = 5;
constexpr int MIN_VALID_SAMPLES = 3;
constexpr std::chrono::milliseconds MAX_IDLE_WAIT{100};

struct Candidate {
    Candidate(std::string host_name, const HttpsSettings& settings)
        : host(std::move(host_name)), request(settings, SMALL_REPLY_CAP) {}

    bool can_still_qualify() const { return invalid <= TIMED_PROBES - MIN_VALID_SAMPLES; }

    std::string host;
    HttpsRequest request;
    int probes_started = 0;
    int invalid = 0;
    bool in_flight = false;
    bool finished = false;
    std::vector<double> samples_ms;
    std::string last_failure;
    Clock::time_point next_probe{};
};

void start_probe(CURLM* multi, Candidate& candidate) {
    candidate.request.prepare("https://" + candidate.host + "/speedtest/latency.txt?x=" +
                              cache_busting_stamp(static_cast<unsigned long long>(candidate.probes_started)));
    candidate.request.start_in(multi);
    candidate.in_flight = true;
    ++candidate.probes_started;
}

void finish_probe(Candidate& candidate, CURLcode result, const LatencyPlan& plan) {
    CURL* handle = candidate.request.handle();
    candidate.request.leave_multi();
    candidate.in_flight = false;
    candidate.next_probe = Clock::now() + plan.probe_interval;
    std::string failure = candidate.request.failure(result);
    if (failure.empty() && !is_latency_reply(candidate.request.body())) {
        failure = "the latency reply does not begin with \"test=test\"";
    }
    const bool warm_up = candidate.probes_started <= WARM_UP_PROBES;
    if (!failure.empty()) {
        candidate.last_failure = failure;
        // A server that fails its first probe is not worth waiting for.
        candidate.invalid += warm_up ? TIMED_PROBES : 1;
    } else if (!warm_up) {
        curl_off_t micros = 0;
        if (curl_easy_getinfo(handle, CURLINFO_TOTAL_TIME_T, &micros) == CURLE_OK) {
            candidate.samples_ms.push_back(static_cast<double>(micros) / 1000.0);
        } else {
            ++candidate.invalid;  // a probe without a time is no sample
        }
    }
    candidate.finished = !candidate.can_still_qualify() || candidate.probes_started == WARM_UP_PROBES + TIMED_PROBES;
}

std::chrono::milliseconds time_to_next_probe(const std::vector<std::unique_ptr<Candidate>>& candidates) {
    const auto now = Clock::now();
    auto wait = MAX_IDLE_WAIT;
    for (const auto& candidate : candidates) {
        if (!candidate->finished && !candidate->in_flight) {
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
    message.back() = '.';
    return message;
}

}  // namespace

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

LatencyChoice choose_lowest_latency(const std::vector<std::string>& hosts, const HttpsSettings& settings,
                                    const LatencyPlan& plan) {
    if (hosts.empty()) {
        throw SpeedtestError("The speed-test server list names no usable server.");
    }
    const MultiHandle multi = make_multi_handle();  // outlives the requests
    std::vector<std::unique_ptr<Candidate>> candidates;
    for (const auto& host : hosts) {
        candidates.push_back(std::make_unique<Candidate>(host, settings));
        CURL* handle = candidates.back()->request.handle();
        set_option(handle, CURLOPT_PRIVATE, candidates.back().get());
        set_option(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(plan.request_timeout.count()));
    }

    const auto unfinished = [&] {
        return std::any_of(candidates.begin(), candidates.end(), [](const auto& c) { return !c->finished; });
    };
    while (unfinished()) {
        const auto now = Clock::now();
        for (auto& candidate : candidates) {
            if (!candidate->finished && !candidate->in_flight && now >= candidate->next_probe) {
                start_probe(multi.get(), *candidate);
            }
        }
        perform_transfers(multi.get());
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
            if (message->msg != CURLMSG_DONE) {
                continue;
            }
            finish_probe(private_owner<Candidate>(message->easy_handle), message->data.result,
                         plan);
        }
        if (unfinished()) {
            wait_for_transfers(multi.get(), time_to_next_probe(candidates));
        }
    }

    std::optional<LatencyChoice> best;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        const auto& samples = candidates[i]->samples_ms;
        if (static_cast<int>(samples.size()) >= MIN_VALID_SAMPLES) {
            const double ping = median(samples);
            if (!best || ping < best->ping_ms) {
                best = LatencyChoice{i, ping};
            }
        }
    }
    if (!best) {
        throw SpeedtestError(none_qualified(candidates), "no server answered the latency test");
    }
    return *best;
}

}  // namespace site_assessment
