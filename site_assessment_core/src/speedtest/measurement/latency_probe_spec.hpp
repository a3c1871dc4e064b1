#pragma once

#include <curl/curl.h>

#include <functional>
#include <optional>
#include <string>

#include "speedtest/client/https_request.hpp"

namespace site_assessment {

// How one network's latency is probed: a small request, what makes its reply a
// sample, and how much of the reply's time the server says it spent itself,
// which is no network latency.
struct LatencyProbeSpec {
    std::function<std::string(unsigned long long counter)> url;
    // Why a reply that came back whole is no sample; empty when it is one.
    std::function<std::string(const HttpsRequest& reply)> reply_problem;
    // Milliseconds taken off the measured time; empty takes nothing off.
    std::function<double(const HttpsRequest& reply)> server_time_ms;
};

// Why a finished probe is no sample, or empty when it is one.
std::string probe_failure(const HttpsRequest& reply, CURLcode result, const LatencyProbeSpec& spec);

// A finished probe's round trip: from the moment its connection was ready for
// the request to the first byte of the reply, so the handshakes of a fresh
// connection do not count, less the server's own time. Without one, why: the
// HTTPS library cannot tell the times, or the server says it spent longer
// than the whole round trip, which makes the reply's timing worthless.
struct ProbeRoundTrip {
    std::optional<double> ms;
    std::string problem;  // empty with a round trip
};
ProbeRoundTrip probe_round_trip(const HttpsRequest& reply, const LatencyProbeSpec& spec);

// How long a probe without an answer after elapsed_ms has waited on the
// exchange still open (the handshake step or the request that began when the
// previous step completed): its round trip is at least that long. A fresh
// connection whose TCP handshake took longer gives that round trip instead.
double unanswered_probe_wait_ms(const HttpsRequest& probe, double elapsed_ms);

}  // namespace site_assessment
