// Runs one whole speed test (choice, download, upload) with the real client
// of one network and prints its figures as one JSON line. The network's names
// are the public ones: the benchmark resolves them to its stand-in.
//
//   speedtest_bench_client CA_FILE [speedtest.net|cloudflare]
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

#include "speedtest/cloudflare_edge.hpp"
#include "speedtest/speedtest_net_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double cpu_seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

// The client of the network named, trusting ca_file besides the system's CAs.
std::unique_ptr<site_assessment::NetworkClient> client_for(const std::string& network,
                                                           const std::string& ca_file) {
    if (network == "cloudflare") {
        site_assessment::CloudflareClientOptions options;
        options.extra_ca_file = ca_file;
        return std::make_unique<site_assessment::CloudflareClient>(std::move(options));
    }
    site_assessment::SpeedtestClientOptions options;
    options.extra_ca_file = ca_file;
    return std::make_unique<site_assessment::SpeedtestClient>(std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string network = argc == 3 ? argv[2] : "speedtest.net";
    if (argc < 2 || argc > 3 || (network != "speedtest.net" && network != "cloudflare")) {
        std::fprintf(stderr, "usage: %s CA_FILE [speedtest.net|cloudflare]\n", argv[0]);
        return 2;
    }
    try {
        const auto start = Clock::now();
        const auto client = client_for(network, argv[1]);
        client->get_best_server();
        const double choose_s = seconds_since(start);
        auto phase_start = Clock::now();
        const double download_bps = client->download();
        const double download_s = seconds_since(phase_start);
        phase_start = Clock::now();
        const double upload_bps = client->upload(/*pre_allocate=*/false);
        const double upload_s = seconds_since(phase_start);
        const double total_s = seconds_since(start);
        rusage usage{};
        getrusage(RUSAGE_SELF, &usage);
        std::printf(
            "{\"choose_s\": %.3f, \"ping_ms\": %.2f, \"download_bps\": %.0f, \"download_s\": %.3f, "
            "\"upload_bps\": %.0f, \"upload_s\": %.3f, \"total_s\": %.3f, \"cpu_s\": %.3f, "
            "\"peak_rss_kib\": %ld}\n",
            choose_s, client->ping(), download_bps, download_s, upload_bps, upload_s, total_s,
            cpu_seconds(usage.ru_utime) + cpu_seconds(usage.ru_stime), usage.ru_maxrss);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speed test failed: %s\n", error.what());
        return 1;
    }
}
