/*
 * Turns the raw figures of a measurement into display texts, with the numbers kept beside them.
 * The overload on plain numbers makes the texts; the one on whole phases calls it and then adds
 * spread, loaded latency, samples and loss. The results known before the download go the same way,
 * with empty phases whose throughput is wiped afterwards.
 */
#include "speedtest/measurement/speed_results.hpp"

#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speed_texts.hpp"
#include "speedtest/client/units.hpp"

namespace site_assessment {

namespace {

std::optional<double> one_decimal(std::optional<double> value) {
    // An absent figure stays absent instead of turning into 0.0.
    return value ? std::optional<double>(round_to_decimals(*value, 1)) : std::nullopt;
}

std::string value_or(const ServerRecord& record, const std::string& key, std::string fallback) {
    const auto found = record.find(key);
    // The fallback replaces a missing key; a key with an empty value gives the empty text.
    return found == record.end() ? fallback : found->second;
}

}  // namespace

std::string server_label(const ServerRecord& best) {
    const std::string joined =
        value_or(best, "sponsor", "Public server") + " - " + value_or(best, "name", "Unknown");
    const auto first = joined.find_first_not_of(" -");
    // The last kept position is inclusive, hence the + 1: "Acme - " keeps positions 0 to 3, so 4
    // characters. A text of nothing but spaces and hyphens has no first position and gives an
    // empty label.
    std::string label = first == std::string::npos
                            ? ""
                            : joined.substr(first, joined.find_last_not_of(" -") - first + 1);
    const std::string country = value_or(best, "country", "");
    if (!country.empty()) {
        label += ", " + country;
    }
    return label;
}

SpeedResults speed_results(double ping_ms, double download_bps, double upload_bps,
                           const ServerRecord& best) {
    const double download_mbps = download_bps / BITS_PER_MEGABIT;
    const double upload_mbps = upload_bps / BITS_PER_MEGABIT;
    SpeedResults results{milliseconds_text(ping_ms), rate_text(download_mbps),
                         rate_text(upload_mbps), server_label(best), upload_mbps};
    results.ping_ms_raw = ping_ms;
    results.download_mbps_raw = download_mbps;
    return results;
}

SpeedResults speed_results(const IdleLatency& idle, const PhaseMeasurement& download,
                           const PhaseMeasurement& upload, const ServerRecord& best) {
    SpeedResults results =
        speed_results(idle.median_ms, download.bits_per_second, upload.bits_per_second, best);
    results.jitter_ms = one_decimal(idle.jitter_ms);
    results.ping_low_ms = one_decimal(idle.low_ms);
    results.ping_high_ms = one_decimal(idle.high_ms);
    results.download_latency_ms = one_decimal(download.loaded_latency.ms);
    results.upload_latency_ms = one_decimal(upload.loaded_latency.ms);
    results.download_latency_at_least = download.loaded_latency.at_least;
    results.upload_latency_at_least = upload.loaded_latency.at_least;
    results.download_latency_note = download.loaded_latency.missing;
    results.upload_latency_note = upload.loaded_latency.missing;
    results.download_samples = download.samples;
    results.upload_samples = upload.samples;
    results.download_loss = download.loss;
    results.upload_loss = upload.loss;
    // The upload's address stands in when the download recorded none.
    results.server_address =
        download.server_address.empty() ? upload.server_address : download.server_address;
    return results;
}

SpeedResults idle_results(const IdleLatency& idle, const ServerRecord& best) {
    SpeedResults results = speed_results(idle, PhaseMeasurement{}, PhaseMeasurement{}, best);
    // The empty phases have a rate of 0, which would read as a measured 0.0 Mbps, so the texts are
    // cleared.
    results.download.clear();
    results.upload.clear();
    results.download_mbps_raw.reset();
    return results;
}

}  // namespace site_assessment
