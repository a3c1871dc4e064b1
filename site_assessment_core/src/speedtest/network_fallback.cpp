/*
 * Runs a speed test on one public network after another until one of them yields results.
 * measure_on_public_networks points the options of both networks at one tally, turns the choice
 * into an ordered list of candidates and passes it to measure_first_that_works, which builds a
 * client only when its turn comes. The tally outlives the attempts, so bytes that a failed network
 * added to it stay in the totals reported.
 */
#include "speedtest/network_fallback.hpp"

namespace site_assessment {

namespace {

// "name: summary", without the summary's closing full stop, to join with "; ".
std::string in_few_words(const std::string& network, std::string summary) {
    if (!summary.empty() && summary.back() == '.') {
        summary.pop_back();
    }
    return network + ": " + summary;
}

}  // namespace

SpeedResults measure_first_that_works(
    const std::vector<NetworkCandidate>& candidates,
    const std::function<void(const std::string& network)>& network_started) {
    std::string message;
    std::vector<SpeedtestNetworkFailure> failures;
    for (const auto& candidate : candidates) {
        if (network_started) {
            network_started(candidate.name);
        }
        try {
            // The client lives for this one attempt and is destroyed before the next starts. Only
            // a SpeedtestError moves on to the next candidate; another exception ends the whole
            // run.
            const std::unique_ptr<NetworkClient> client = candidate.make_client();
            return measure_with(*client);
        } catch (const SpeedtestError& error) {
            message +=
                (message.empty() ? "" : "; ") + in_few_words(candidate.name, error.summary());
            failures.push_back(SpeedtestNetworkFailure{candidate.name, error.what()});
        }
    }
    throw SpeedtestError(message.empty() ? "No speed-test network was tried." : message,
                         std::move(failures));
}

std::vector<NetworkCandidate> network_candidates(SpeedtestNetworkChoice choice,
                                                 const PublicNetworkOptions& options) {
    std::vector<NetworkCandidate> candidates;
    if (choice != SpeedtestNetworkChoice::cloudflare) {
        // The factory holds a reference to options, so the caller must keep them alive until the
        // last candidate has been used.
        candidates.push_back({SPEEDTEST_NET_NAME, [&options] {
                                  return std::make_unique<SpeedtestClient>(options.speedtest_net);
                              }});
    }
    if (choice != SpeedtestNetworkChoice::speedtest_net) {
        candidates.push_back({CLOUDFLARE_NAME, [&options] {
                                  return std::make_unique<CloudflareClient>(options.cloudflare);
                              }});
    }
    return candidates;
}

SpeedResults measure_on_public_networks(SpeedtestNetworkChoice choice,
                                        const PublicNetworkOptions& options) {
    DataTally tally;
    // Works on a copy, so that the caller's options are not left with a pointer to this function's
    // local tally.
    PublicNetworkOptions counted = options;
    counted.speedtest_net.tally = &tally;
    counted.cloudflare.tally = &tally;
    SpeedResults results =
        measure_first_that_works(network_candidates(choice, counted), counted.network_started);
    results.download_bytes = tally.received;
    results.upload_bytes = tally.sent;
    return results;
}

}  // namespace site_assessment
