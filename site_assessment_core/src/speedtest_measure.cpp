/*
 * Takes a client through server choice, download, upload and ping, and formats the figures; an
 * exception from a step ends the sequence without a partial result.
 */
#include "number_format.hpp"
#include "speedtest_results.hpp"

namespace site_assessment {

namespace {
constexpr double BITS_PER_MEGABIT = 1'000'000.0;
}

SpeedResults measure_with(SpeedtestClient& client) {
    client.get_best_server();
    const ServerRecord best = client.best_server();
    const double download_mbps = client.download() / BITS_PER_MEGABIT;
    const double upload_mbps = client.upload(/*pre_allocate=*/false) / BITS_PER_MEGABIT;
    const double ping_ms = client.ping();
    // The upload rate goes in twice: 12,340,000 bit/s becomes the text "12.3 Mbps" and the
    // unrounded number 12.34.
    return SpeedResults{format_fixed(ping_ms, 0) + " ms", format_fixed(download_mbps, 1) + " Mbps",
                        format_fixed(upload_mbps, 1) + " Mbps", server_label(best), upload_mbps};
}

}  // namespace site_assessment
