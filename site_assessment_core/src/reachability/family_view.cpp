/*
 * Completes finished UDP and TCP results with probes of the address families they have not tried.
 * It resolves the host name again, takes one address per family, gathers every missing pair of
 * result and family from both lists, and probes them in a single batch. Only the family entries
 * grow; status, message and the other fields of a result stay as they were.
 */
#include "site_assessment_core/family_view.hpp"

#include <algorithm>
#include <utility>

#include "reachability/concurrent_probes.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {

namespace {

// The first address of each family, in the resolver's order.
std::vector<std::string> first_of_each_family(const std::string& hostname,
                                              const std::stop_token& stop) {
    // Holds two addresses at most, as family_of_address knows just two families. From two IPv4
    // addresses followed by an IPv6 one, the first and the third are kept.
    std::vector<std::string> firsts;
    try {
        for (const std::string& address : resolve_addresses(hostname, stop)) {
            const bool known = std::any_of(firsts.begin(), firsts.end(), [&](const auto& first) {
                return family_of_address(first) == family_of_address(address);
            });
            if (!known) {
                firsts.push_back(address);
            }
        }
    } catch (const ResolverError&) {
        // A failed lookup leaves nothing to add and is not reported as an error; a stop request
        // still passes through.
        return {};
    }
    return firsts;
}

bool tried(const TestResult& result, const std::string& address) {
    const AddressFamily family = family_of_address(address);
    return std::any_of(result.families.begin(), result.families.end(),
                       [family](const FamilyResult& entry) { return entry.family == family; });
}

}  // namespace

void add_untried_families(const std::string& hostname, std::vector<TestResult>& udp_results,
                          std::vector<TestResult>& tcp_results, std::stop_token stop) {
    const std::vector<std::string> firsts = first_of_each_family(hostname, stop);
    // With one family there is nothing to compare, so even a result lacking that family is left
    // alone.
    if (firsts.size() < 2) {
        return;
    }
    std::vector<ProbeTarget> targets;
    // owners[i] is the result that targets[i] belongs to. The pointers stay valid because the
    // outer result vectors are not resized here.
    std::vector<TestResult*> owners;
    const auto plan = [&](std::vector<TestResult>& results, const Transport& transport) {
        for (TestResult& result : results) {
            // No family entries means that no address was attempted, and without a port there is
            // nothing to probe.
            if (result.families.empty() || !result.port) {
                continue;
            }
            for (const std::string& address : firsts) {
                if (!tried(result, address)) {
                    targets.push_back(ProbeTarget{&transport, address, *result.port});
                    owners.push_back(&result);
                }
            }
        }
    };
    plan(udp_results, UDP_TRANSPORT);
    plan(tcp_results, TCP_TRANSPORT);
    if (targets.empty()) {
        return;
    }
    // Entries come back in target order, which is what lets index i find the owner. If the batch
    // throws, no result has been changed yet.
    std::vector<FamilyResult> entries = probe_at_once(targets, stop);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        owners[i]->families.push_back(std::move(entries[i]));
    }
}

}  // namespace site_assessment
