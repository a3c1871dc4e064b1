// Runs one whole speed test (choice, download, upload) with the real client
// of one network and prints its figures as one JSON line. The network's names
// are the public ones: the benchmark resolves them to its stand-in.
//
//   speedtest_bench_client CA_FILE [--network speedtest.net|cloudflare] [--no-settle]
//
// --no-settle runs every phase its whole fixed plan, so that the per-interval
// rates it prints can be used to try other settle rules.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "speedtest/cloudflare/cloudflare_edge.hpp"
#include "speedtest/speedtest_net/speedtest_net_client.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Read from the steady clock, which setting the system time does not move, so a phase's length
// stays right even if the clock is adjusted while it runs.
double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Wall-clock time, for matching with the timestamps of a ping run beside the test.
double epoch_seconds() {
    // The system clock can be set while the test runs, so these figures serve only to line up with
    // other logs; lengths come from seconds_since.
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Joins the two fields of a timeval into one figure: 2 s and 500000 µs give 2.5.
double cpu_seconds(const timeval& time) {
    return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6;
}

// An absent figure becomes JSON's bare null rather than 0, which would read as a measured value. A
// present one gets six decimals, so 12.5 prints as 12.500000. Being text either way, it goes into
// the printf below as %s.
std::string number_or_null(std::optional<double> value) {
    return value ? std::to_string(*value) : "null";
}

const char* boolean(bool value) { return value ? "true" : "false"; }

std::string loss_or_null(const std::optional<site_assessment::LossFigure>& loss) {
    return loss ? std::to_string(loss->ratio) : "null";
}

// Builds an array of [seconds, mbps] pairs: samples (0.5, 90) and (1, 95) give [[0.500000,
// 90.000000], [1.000000, 95.000000]], and no samples give [].
std::string samples_json(const std::vector<site_assessment::ThroughputSample>& samples) {
    std::string json = "[";
    for (const auto& sample : samples) {
        // Before the first sample json holds only the opening bracket, so a size above 1 means
        // that a pair is already there and a comma is due.
        json += (json.size() > 1 ? ", [" : "[") + std::to_string(sample.seconds) + ", " +
                std::to_string(sample.mbps) + "]";
    }
    return json + "]";
}

// ca_file has to stay the first member: parse fills it by position and leaves the others at their
// defaults.
struct Arguments {
    std::string ca_file;
    std::string network = "speedtest.net";
    bool settle = true;
};

std::optional<Arguments> parse(int argc, char** argv) {
    if (argc < 2) {
        return std::nullopt;
    }
    // The first argument is taken as the CA file whatever it looks like; options are looked for
    // from the second on.
    Arguments arguments{argv[1]};
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-settle") {
            // The test for a following argument comes before argv[i + 1] is read. A missing or
            // unknown network name falls through to the refusal below.
            arguments.settle = false;
        } else if (arg == "--network" && i + 1 < argc &&
                   (std::string(argv[i + 1]) == "speedtest.net" ||
                    std::string(argv[i + 1]) == "cloudflare")) {
            arguments.network = argv[++i];
        } else {
            return std::nullopt;
        }
    }
    return arguments;
}

// The client of the network named, trusting the CA file besides the system's CAs.
std::unique_ptr<site_assessment::NetworkClient> client_for(const Arguments& arguments,
                                                           site_assessment::DataTally& tally) {
    site_assessment::SpeedtestTimings timings;
    if (!arguments.settle) {
        // With an hour as the least phase length, the settle rule does not cut a phase short, so
        // the samples cover the whole plan.
        timings.settle_min_phase = std::chrono::hours(1);
    }
    if (arguments.network == "cloudflare") {
        site_assessment::CloudflareClientOptions options;
        options.extra_ca_file = arguments.ca_file;
        options.timings = timings;
        // The client gets only a pointer, so the caller's tally has to outlive it; main declares
        // the tally first and so destroys it last.
        options.tally = &tally;
        return std::make_unique<site_assessment::CloudflareClient>(std::move(options));
    }
    site_assessment::SpeedtestClientOptions options;
    options.extra_ca_file = arguments.ca_file;
    options.timings = timings;
    options.tally = &tally;
    return std::make_unique<site_assessment::SpeedtestClient>(std::move(options));
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Arguments> arguments = parse(argc, argv);
    if (!arguments) {
        std::fprintf(stderr,
                     "usage: %s CA_FILE [--network speedtest.net|cloudflare] [--no-settle]\n",
                     argv[0]);
        return 2;
    }
    try {
        // Taken before the client is built, so choose_s and total_s include its construction.
        const auto start = Clock::now();
        site_assessment::DataTally tally;
        const auto client = client_for(*arguments, tally);
        // The server is chosen before either transfer, and this step is timed apart from them.
        client->get_best_server();
        const double choose_s = seconds_since(start);
        auto phase_start = Clock::now();
        const double download_bps = client->download();
        const double download_s = seconds_since(phase_start);
        const double download_end = epoch_seconds();
        phase_start = Clock::now();
        const double upload_bps = client->upload();
        const double upload_s = seconds_since(phase_start);
        const double upload_end = epoch_seconds();
        const double total_s = seconds_since(start);
        rusage usage{};
        // Counts the whole process since it began, not just the phases, and is read before the
        // JSON is put together. The key peak_rss_kib relies on Linux giving ru_maxrss in KiB.
        getrusage(RUSAGE_SELF, &usage);
        const auto idle = client->idle_latency();
        const auto& download = client->download_measurement().loaded_latency;
        const auto& upload = client->upload_measurement().loaded_latency;
        // Nothing goes to standard output before this one call, so a run that throws leaves it
        // empty. The arguments must keep the order of the keys in the format. The strings behind
        // the c_str() calls are temporaries that live until the call has returned.
        std::printf(
            "{\"choose_s\": %.3f, \"ping_ms\": %.2f, \"jitter_ms\": %.2f, \"download_bps\": %.0f, "
            "\"download_s\": %.3f, \"download_latency_ms\": %s, \"download_latency_at_least\": %s, "
            "\"upload_bps\": %.0f, \"upload_s\": %.3f, \"upload_latency_ms\": %s, "
            "\"upload_latency_at_least\": %s, \"total_s\": %.3f, \"cpu_s\": %.3f, "
            "\"peak_rss_kib\": %ld, \"download_end_epoch\": %.3f, \"upload_end_epoch\": %.3f, "
            "\"download_samples\": %s, \"upload_samples\": %s, \"received_bytes\": %llu, "
            "\"sent_bytes\": %llu, \"download_loss\": %s, \"upload_loss\": %s}\n",
            choose_s, idle.median_ms, idle.jitter_ms, download_bps, download_s,
            number_or_null(download.ms).c_str(), boolean(download.at_least), upload_bps, upload_s,
            number_or_null(upload.ms).c_str(), boolean(upload.at_least), total_s,
            cpu_seconds(usage.ru_utime) + cpu_seconds(usage.ru_stime), usage.ru_maxrss,
            download_end, upload_end, samples_json(client->download_measurement().samples).c_str(),
            samples_json(client->upload_measurement().samples).c_str(),
            static_cast<unsigned long long>(tally.received.load()),
            static_cast<unsigned long long>(tally.sent.load()),
            loss_or_null(client->download_measurement().loss).c_str(),
            loss_or_null(client->upload_measurement().loss).c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "speed test failed: %s\n", error.what());
        // Status 1 means that the test itself failed, as against 2 for a wrong command line.
        return 1;
    }
}
