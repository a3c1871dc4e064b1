/*
 * Runs the speed test on one network after another and returns the first result that comes
 * through. The entry point at the end copies the caller's options, points them at a byte tally and
 * passes the candidate list to the loop, which builds each client only when its turn comes. Failed
 * networks leave a short phrase for the joined message and a full record for the final error. The
 * candidates' factories refer to the options rather than copy them, so those must stay in place
 * until the loop is done.
 */
#include "speedtest/network_fallback.hpp"

namespace site_assessment {

namespace {

// The summary without its closing full stop, to join into a sentence.
std::string without_full_stop(std::string summary) {
    // back() on an empty string is undefined, so emptiness is tested first.
    if (!summary.empty() && summary.back() == '.') {
        summary.pop_back();
    }
    return summary;
}

}  // namespace

SpeedResults measure_first_that_works(const std::vector<NetworkCandidate>& candidates,
                                      const AssessmentProgress& progress) {
    std::string message;
    std::vector<SpeedtestNetworkFailure> failures;
    for (const auto& candidate : candidates) {
        report_progress(progress, SpeedtestNetworkStarted{candidate.name});
        try {
            // Owned inside the try block, so a client that fails is destroyed before its failure
            // is recorded and the next network starts.
            const std::unique_ptr<NetworkClient> client = candidate.make_client();
            return measure_with(*client, [&progress](const SpeedResults& so_far) {
                report_progress(progress, ServerChosen{so_far});
            });
        } catch (const SpeedtestError& error) {
            const std::string summary = without_full_stop(error.summary());
            message += (message.empty() ? "" : "; ") + candidate.name + ": " + summary;
            failures.push_back(
                SpeedtestNetworkFailure{candidate.name, error.what(), error.cause()});
            report_progress(progress, SpeedtestNetworkFailed{candidate.name, summary});
        }
    }
    // Each failure adds at least a name and a colon, so message is empty only when there were no
    // candidates.
    throw SpeedtestError(message.empty() ? "No speed-test network was tried." : message,
                         std::move(failures));
}

std::vector<NetworkCandidate> network_candidates(SpeedtestNetworkChoice choice,
                                                 const PublicNetworkOptions& options) {
    std::vector<NetworkCandidate> candidates;
    if (choice != SpeedtestNetworkChoice::cloudflare) {
        candidates.push_back({SPEEDTEST_NET_NAME, [&options] {
                                  return std::make_unique<SpeedtestClient>(SpeedtestClientOptions{
                                      options.client, options.speedtest_net_endpoints,
                                      options.speedtest_net_server});
                              }});
    }
    // A server asked for has no stand-in on another network either.
    const bool speedtest_net_only =
        choice == SpeedtestNetworkChoice::speedtest_net ||
        (choice == SpeedtestNetworkChoice::automatic && options.speedtest_net_server.has_value());
    // Automatic without a server gives two candidates; automatic with one gives only the first.
    // The cloudflare choice ignores the server and still ends up here.
    if (!speedtest_net_only) {
        candidates.push_back({CLOUDFLARE_NAME, [&options] {
                                  return std::make_unique<CloudflareClient>(CloudflareClientOptions{
                                      options.client, options.cloudflare_edge});
                              }});
    }
    return candidates;
}

SpeedResults measure_on_public_networks(SpeedtestNetworkChoice choice,
                                        const PublicNetworkOptions& options) {
    DataTally tally;
    // A copy, because the tally pointer must not stay in the caller's options after this
    // function's local tally is gone.
    PublicNetworkOptions counted = options;
    counted.client.tally = &tally;
    SpeedResults results =
        measure_first_that_works(network_candidates(choice, counted), counted.client.progress);
    results.download_bytes = tally.received;
    results.upload_bytes = tally.sent;
    return results;
}

}  // namespace site_assessment
