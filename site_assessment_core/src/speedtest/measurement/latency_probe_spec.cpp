#include "speedtest/measurement/latency_probe_spec.hpp"

#include <algorithm>

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

std::string probe_failure(const HttpsRequest& reply, CURLcode result,
                          const LatencyProbeSpec& spec) {
    std::string failure = reply.failure(result);
    if (failure.empty() && spec.reply_problem) {
        failure = spec.reply_problem(reply);
    }
    return failure;
}

ProbeRoundTrip probe_round_trip(const HttpsRequest& reply, const LatencyProbeSpec& spec) {
    // libcurl stamps "pretransfer" only after it has written the request, so a
    // busy machine that pauses us in between would shorten the sample below
    // the real round trip. The moment the connection was ready comes before
    // the request; on a kept-alive connection it is 0, the transfer's start.
    curl_off_t connection_ready = 0;
    curl_off_t first_byte = 0;
    if (curl_easy_getinfo(reply.handle(), CURLINFO_APPCONNECT_TIME_T, &connection_ready) !=
            CURLE_OK ||
        curl_easy_getinfo(reply.handle(), CURLINFO_STARTTRANSFER_TIME_T, &first_byte) != CURLE_OK) {
        return {std::nullopt, "the HTTPS library could not time the request"};
    }
    const double measured = static_cast<double>(first_byte - connection_ready) / 1000.0;
    const double server = spec.server_time_ms ? spec.server_time_ms(reply) : 0.0;
    if (server > measured) {
        return {std::nullopt, "the server says it spent " + format_fixed(server, 1) +
                                  " ms on a request that took " + format_fixed(measured, 1) +
                                  " ms in all"};
    }
    return {measured - server, {}};
}

double unanswered_probe_wait_ms(const HttpsRequest& probe, double elapsed_ms) {
    curl_off_t looked_up = 0;
    curl_off_t connected = 0;
    curl_off_t ready = 0;
    if (curl_easy_getinfo(probe.handle(), CURLINFO_NAMELOOKUP_TIME_T, &looked_up) != CURLE_OK ||
        curl_easy_getinfo(probe.handle(), CURLINFO_CONNECT_TIME_T, &connected) != CURLE_OK ||
        curl_easy_getinfo(probe.handle(), CURLINFO_APPCONNECT_TIME_T, &ready) != CURLE_OK) {
        looked_up = connected = ready = 0;
    }
    const double last_step_ms = static_cast<double>(std::max(connected, ready)) / 1000.0;
    // A fresh connection's TCP handshake, when it completed, was itself one
    // whole round trip through the same queues, a moment earlier.
    const double handshake_ms =
        connected > looked_up ? static_cast<double>(connected - looked_up) / 1000.0 : 0.0;
    return std::max({0.0, elapsed_ms - last_step_ms, handshake_ms});
}

}  // namespace site_assessment
