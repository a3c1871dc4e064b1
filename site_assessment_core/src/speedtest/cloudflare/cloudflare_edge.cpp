#include "speedtest/cloudflare/cloudflare_edge.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "records/stopping.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "speedtest/client/https_request.hpp"
#include "speedtest/measurement/latency_tally.hpp"
#include "speedtest/measurement/transfer.hpp"

namespace site_assessment {

namespace {

// Of the IDLE_LATENCY_SAMPLES timed probes.
constexpr int MIN_VALID_SAMPLES = 5;
// The edge refuses downloads this large unless the request names a Referer.
constexpr std::uint64_t LARGEST_DOWNLOAD_WITHOUT_REFERER = 100'000'000 - 1;
static_assert(TRANSFER_REQUEST_BYTES <= LARGEST_DOWNLOAD_WITHOUT_REFERER);

// A response header of the last request: the first value, or every value
// joined by ", " as HTTP reads repeated headers. Empty when it is absent.
std::string response_header(CURL* handle, const char* name, bool every_value) {
    curl_header* header = nullptr;
    if (curl_easy_header(handle, name, 0, CURLH_HEADER, -1, &header) != CURLHE_OK) {
        return {};
    }
    std::string value = header->value;
    const std::size_t count = every_value ? header->amount : 1;
    for (std::size_t i = 1; i < count; ++i) {
        if (curl_easy_header(handle, name, i, CURLH_HEADER, -1, &header) == CURLHE_OK) {
            value += std::string(", ") + header->value;
        }
    }
    return value;
}

EdgeLocation location_from_headers(CURL* handle) {
    return EdgeLocation{edge_text(response_header(handle, "cf-meta-colo", false)),
                        edge_text(response_header(handle, "cf-meta-city", false)),
                        edge_text(response_header(handle, "cf-meta-country", false))};
}

}  // namespace

LatencyProbeSpec cloudflare_latency_probe(const std::string& edge) {
    return LatencyProbeSpec{
        [url = edge + "/__down?bytes=0"](unsigned long long /*counter*/) { return url; },
        [](const HttpsRequest& reply) {
            return reply.body().empty() ? std::string()
                                        : std::string("the answer to an empty download has a body");
        },
        [](const HttpsRequest& reply) {
            return edge_request_duration_ms(response_header(reply.handle(), "Server-Timing", true))
                .value_or(0.0);
        },
    };
}

CloudflareClient::CloudflareClient(CloudflareClientOptions options)
    : HttpsNetworkClient(options, "Cloudflare's edge has not been located yet."),
      edge_(std::move(options.edge)),
      host_(url_host(edge_)),
      probe_(cloudflare_latency_probe(edge_)) {}

HttpsNetworkClient::ChosenServer CloudflareClient::choose_server() {
    std::vector<double> samples_ms;
    EdgeLocation location = probe_idle_latency(samples_ms);
    if (location.city.empty() || location.country.empty()) {
        location.complete_from(fetch_meta());
    }
    return ChosenServer{host_, edge_, edge_server_record(location), std::move(samples_ms)};
}

// One request at a time on a kept-alive connection: a warm-up, whose answer
// also says where the edge stands, then timed probes.
EdgeLocation CloudflareClient::probe_idle_latency(std::vector<double>& samples_ms) const {
    HttpsRequest request(https_settings(), SMALL_REPLY_CAP);
    set_option(request.handle(), CURLOPT_TIMEOUT_MS,
               static_cast<long>(timings().latency_timeout.count()));
    EdgeLocation location;
    LatencyTally tally(IDLE_LATENCY_SAMPLES, IDLE_LATENCY_SAMPLES - MIN_VALID_SAMPLES);
    std::chrono::steady_clock::time_point next_probe{};
    while (!tally.finished()) {
        // An interval apart, or one after the other where a round trip takes longer.
        const auto until_next = std::chrono::ceil<std::chrono::milliseconds>(
            next_probe - std::chrono::steady_clock::now());
        if (until_next.count() > 0) {
            pause_unless_stopped(until_next, stop());
        }
        next_probe = std::chrono::steady_clock::now() + timings().probe_interval;
        request.prepare(probe_.url(static_cast<unsigned long long>(tally.probes_made())));
        const CURLcode result = request.perform();
        const bool warm_up = tally.next_is_warm_up();
        tally.record(request, result, probe_);
        if (!tally.can_still_qualify()) {
            const std::string summary = request.failure_summary(result);
            throw SpeedtestError(
                "Latency test against " + host_ + " failed: " + tally.last_failure(),
                summary.empty() ? host_ + " failed the latency test" : summary,
                request.failure_cause(result));
        }
        if (warm_up) {
            location = location_from_headers(request.handle());
        }
    }
    samples_ms = tally.samples_ms();
    return location;
}

// /meta only names the place; without it the label makes do with less.
EdgeLocation CloudflareClient::fetch_meta() const {
    try {
        const std::string body =
            fetch_document(https_settings(), edge_ + "/meta", timings().directory_timeout);
        return parse_edge_meta_json(body).value_or(EdgeLocation{});
    } catch (const SpeedtestError&) {
        return {};
    }
}

// No query value of ours: the edge documents none, and every request already
// says Cache-Control: no-cache.
std::string CloudflareClient::transfer_path(TransferDirection direction,
                                            const std::string& /*nocache*/) const {
    return direction == TransferDirection::download
               ? "/__down?bytes=" + std::to_string(TRANSFER_REQUEST_BYTES)
               : std::string("/__up");
}

LatencyProbeSpec CloudflareClient::latency_probe(const ChosenServer& /*server*/) const {
    return probe_;
}

}  // namespace site_assessment
