#include "speedtest/cloudflare_edge.hpp"

#include <cstdint>
#include <optional>
#include <thread>

#include "site_assessment_core/speedtest.hpp"
#include "speedtest/https_request.hpp"
#include "speedtest/latency_probes.hpp"
#include "speedtest/transfer.hpp"

namespace site_assessment {

namespace {

constexpr int WARM_UP_PROBES = 1;
constexpr int TIMED_PROBES = 10;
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
    return EdgeLocation{response_header(handle, "cf-meta-colo", false),
                        response_header(handle, "cf-meta-city", false),
                        response_header(handle, "cf-meta-country", false)};
}

// From the request leaving us to the first byte of the answer. Handshakes are
// not part of it, even when the edge did not keep the connection. nullopt
// when libcurl cannot say.
std::optional<double> first_byte_ms(CURL* handle) {
    curl_off_t first_byte_us = 0;
    curl_off_t request_sent_us = 0;
    if (curl_easy_getinfo(handle, CURLINFO_STARTTRANSFER_TIME_T, &first_byte_us) != CURLE_OK ||
        curl_easy_getinfo(handle, CURLINFO_PRETRANSFER_TIME_T, &request_sent_us) != CURLE_OK) {
        return std::nullopt;
    }
    return static_cast<double>(first_byte_us - request_sent_us) / 1000.0;
}

}  // namespace

CloudflareClient::CloudflareClient(CloudflareClientOptions options)
    : options_(std::move(options)), host_(url_host(options_.edge)) {
    start_https_library();  // fails here, at creation, if it cannot start
}

void CloudflareClient::get_best_server() {
    if (options_.progress) {
        options_.progress(SpeedtestPhase::choosing_server, 0.0);
    }
    best_.clear();
    EdgeLocation location = probe_idle_latency();
    if (location.city.empty() || location.country.empty()) {
        location.complete_from(fetch_meta());
    }
    ping_ms_ = median(samples_ms_);
    best_ = edge_server_record(location);
}

// One request at a time on a kept-alive connection: a warm-up, whose answer
// also says where the edge stands, then timed probes.
EdgeLocation CloudflareClient::probe_idle_latency() {
    samples_ms_.clear();
    HttpsRequest request(https_settings(options_.extra_ca_file, options_.timings), SMALL_REPLY_CAP);
    CURL* handle = request.handle();
    set_option(handle, CURLOPT_TIMEOUT_MS,
               static_cast<long>(options_.timings.latency_timeout.count()));
    EdgeLocation location;
    int failed = 0;
    for (int probe = 0; probe < WARM_UP_PROBES + TIMED_PROBES; ++probe) {
        if (probe > 0) {
            std::this_thread::sleep_for(options_.timings.probe_interval);
        }
        request.prepare(options_.edge + "/__down?bytes=0");
        const CURLcode result = curl_easy_perform(handle);
        std::string failure = request.failure(result);
        std::string summary = request.failure_summary(result);
        if (failure.empty() && !request.body().empty()) {
            failure = "the answer to an empty download has a body";
            summary = host_ + " answered the latency test with data";
        }
        const bool warm_up = probe < WARM_UP_PROBES;
        const std::optional<double> waited_ms = first_byte_ms(handle);
        if (failure.empty() && !waited_ms) {
            failure = "the HTTPS library could not time the request";
            summary = failure;
        }
        if (!failure.empty()) {
            // An edge that fails its first request is not worth waiting for.
            if (warm_up || ++failed > TIMED_PROBES - MIN_VALID_SAMPLES) {
                throw SpeedtestError("Latency test against " + host_ + " failed: " + failure,
                                     summary);
            }
        } else if (warm_up) {
            location = location_from_headers(handle);
        } else {
            samples_ms_.push_back(edge_latency_sample_ms(
                *waited_ms,
                edge_request_duration_ms(response_header(handle, "Server-Timing", true))));
        }
    }
    return location;
}

// /meta only names the place; without it the label makes do with less.
EdgeLocation CloudflareClient::fetch_meta() const {
    try {
        const std::string body =
            fetch_document(https_settings(options_.extra_ca_file, options_.timings),
                           options_.edge + "/meta", options_.timings.directory_timeout);
        return parse_edge_meta_json(body).value_or(EdgeLocation{});
    } catch (const SpeedtestError&) {
        return {};
    }
}

ServerRecord CloudflareClient::best_server() const { return best_; }

void CloudflareClient::require_located() const {
    if (best_.empty()) {
        throw SpeedtestError("Cloudflare's edge has not been located yet.");
    }
}

double CloudflareClient::download() { return measure(TransferDirection::download); }

double CloudflareClient::upload(bool /*pre_allocate*/) {
    return measure(TransferDirection::upload);
}

double CloudflareClient::measure(TransferDirection direction) {
    require_located();
    const SpeedtestTimings& timings = options_.timings;
    const bool down = direction == TransferDirection::download;
    const std::string url =
        options_.edge +
        (down ? "/__down?bytes=" + std::to_string(TRANSFER_REQUEST_BYTES) : std::string("/__up"));
    const TransferPlan plan{direction, host_,
                            down ? timings.download_discard : timings.upload_discard,
                            down ? timings.download_measure : timings.upload_measure,
                            down ? MAX_DOWNLOAD_CONNECTIONS : MAX_UPLOAD_CONNECTIONS,
                            // No query value of ours: the edge documents none, and every
                            // request already says Cache-Control: no-cache.
                            [url](const std::string& /*nocache*/) { return url; }};
    return measure_phase(plan, https_settings(options_.extra_ca_file, options_.timings),
                         down ? SpeedtestPhase::download : SpeedtestPhase::upload,
                         options_.progress);
}

double CloudflareClient::ping() const {
    require_located();
    return ping_ms_;
}

}  // namespace site_assessment
