/*
 * Turns a host name into numeric address texts through the system resolver, and lets a stop token
 * or a time limit end the wait. With neither a possible stop nor a limit, getaddrinfo runs on the
 * caller's own thread; otherwise it runs on a worker thread that the caller waits for. Caller and
 * worker then share one PendingLookup, guarded by its mutex, and a resolver error travels through
 * it to be thrown again at the caller.
 */
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/address_info.hpp"
#include "platform/sockets.hpp"
#include "records/stopping.hpp"
#include "site_assessment_core/assessment_stopped.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {

namespace {

// A lookup on a thread of its own; shared, since a stopped caller leaves it behind.
struct PendingLookup {
    // Held only to publish or to check the result, not during the lookup itself, so the waiter can
    // leave while the resolver still blocks.
    std::mutex mutex;
    // The _any variant, since its waits accept a stop token and std::condition_variable's do not.
    std::condition_variable_any finished;
    bool done = false;
    std::vector<std::string> addresses;
    std::exception_ptr error;
};

// The system resolver's answer, without a stop.
std::vector<std::string> lookup_addresses(const std::string& hostname, AddressFamily family) {
    start_sockets();
    addrinfo hints{};
    hints.ai_family = family == AddressFamily::ipv4   ? AF_INET
                      : family == AddressFamily::ipv6 ? AF_INET6
                                                      : AF_UNSPEC;
    // Without a protocol or socket type, a resolver may list the same address once for each socket
    // type.
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* found = nullptr;
    const int status = ::getaddrinfo(hostname.c_str(), nullptr, &hints, &found);
    if (status != 0) {
        throw ResolverError(resolver_error_text(status));
    }
    // Frees the list on the return and on the throw inside the loop. Set up after the status
    // check, as there is a list only on success.
    const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, ::freeaddrinfo);

    std::vector<std::string> addresses;
    for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
        char text[NI_MAXHOST];
        const int name_status =
            ::getnameinfo(entry->ai_addr, static_cast<socklen_t>(entry->ai_addrlen), text,
                          sizeof text, nullptr, 0, NI_NUMERICHOST);
        if (name_status != 0) {
            throw ResolverError(resolver_error_text(name_status));
        }
        // Keeps the resolver's order and drops repeats: A, B, A becomes A, B.
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) {
            addresses.emplace_back(text);
        }
    }
    return addresses;
}

// Waits for a lookup on a thread of its own until it ends, the stop comes or
// the limit passes, whichever is first.
std::vector<std::string> lookup_on_thread(const std::string& hostname, AddressFamily family,
                                          const std::stop_token& stop,
                                          std::optional<std::chrono::milliseconds> limit) {
    const auto lookup = std::make_shared<PendingLookup>();
    // Captures copies and a share of the state, because a detached worker can outlive the caller
    // and its arguments.
    std::thread worker([lookup, hostname, family] {
        std::vector<std::string> addresses;
        std::exception_ptr error;
        try {
            addresses = lookup_addresses(hostname, family);
        } catch (...) {
            // An exception that left the thread function would end the program, so it is stored
            // for the caller.
            error = std::current_exception();
        }
        const std::lock_guard lock(lookup->mutex);
        lookup->addresses = std::move(addresses);
        lookup->error = error;
        lookup->done = true;
        lookup->finished.notify_all();
    });
    std::unique_lock lock(lookup->mutex);
    const auto finished = [&lookup] { return lookup->done; };
    // Both waits return the predicate's last value, so an answer that is already there wins over a
    // stop or a limit reached at the same moment.
    const bool done = limit ? lookup->finished.wait_for(lock, stop, *limit, finished)
                            : lookup->finished.wait(lock, stop, finished);
    lock.unlock();
    if (!done) {
        worker.detach();  // the lookup ends by the resolver's time-outs; its answer is dropped
        throw_if_stopped(stop);
        // Reached only with a limit: without one the wait gives up only on a stop, which the line
        // before reports.
        throw ResolverError("no answer within " + std::to_string(limit->count()) + " ms");
    }
    worker.join();  // a finished lookup leaves no thread behind
    if (lookup->error) {
        std::rethrow_exception(lookup->error);
    }
    return std::move(lookup->addresses);
}

}  // namespace

std::vector<std::string> resolve_addresses(const std::string& hostname,
                                           const std::stop_token& stop) {
    return resolve_addresses(hostname, AddressFamily::any, stop);
}

std::vector<std::string> resolve_addresses(const std::string& hostname, AddressFamily family,
                                           const std::stop_token& stop) {
    throw_if_stopped(stop);
    if (!stop.stop_possible()) {
        return lookup_addresses(hostname, family);
    }
    return lookup_on_thread(hostname, family, stop, std::nullopt);
}

std::vector<std::string> resolve_addresses(const std::string& hostname, AddressFamily family,
                                           const std::stop_token& stop,
                                           std::chrono::milliseconds limit) {
    throw_if_stopped(stop);
    // On a thread even when the token cannot stop, since getaddrinfo takes no time limit.
    return lookup_on_thread(hostname, family, stop, limit);
}

std::vector<std::string> resolve_addresses(const std::string& hostname) {
    return lookup_addresses(hostname, AddressFamily::any);
}

}  // namespace site_assessment
