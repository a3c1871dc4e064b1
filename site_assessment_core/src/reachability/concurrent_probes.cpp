/*
 * Runs a batch of handshake probes on one thread, each a small state machine that goes from
 * connecting through sending to receiving and ends in done. Every probe is opened first; then one
 * loop polls the unfinished sockets, moves on those that are ready and settles those whose
 * deadline has passed. A socket error ends only its own probe, while a stop request or a failing
 * poll ends the whole batch by an exception.
 */
#include "reachability/concurrent_probes.hpp"

#include <algorithm>
#include <chrono>
#include <optional>

#include "platform/error_kind.hpp"
#include "probe/socket.hpp"
#include "records/stopping.hpp"
#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

// The longest a wait lasts before the stop token is looked at again.
constexpr std::chrono::milliseconds POLL_SLICE{50};

enum class Step { connecting, sending, receiving, done };

// One probe on its way: its socket, its step and the deadline of that step.
struct Probe {
    // Points into the caller's target list, which has to outlive the batch.
    const ProbeTarget* target;
    Bytes payload;
    Socket socket{};
    Step step = Step::connecting;
    // Bytes of the payload already taken by the socket; the next send starts at this offset.
    std::size_t sent = 0;
    Clock::time_point deadline{};
    std::optional<FamilyResult> result{};

    // Each step gets the full time-out afresh. A partial send does not come through here, so it
    // does not extend the deadline of the sending step.
    void begin_step(Step next) {
        step = next;
        deadline = Clock::now() + target->transport->timeout;
    }
};

double milliseconds_since(Clock::time_point start) {
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return round_to_decimals(elapsed.count() * 1000.0, 1);
}

// The only way into Step::done, and it always fills result; the collection at the end of the batch
// relies on that.
void settle(Probe& probe, std::string_view status, Clock::time_point start) {
    probe.socket.close();
    probe.step = Step::done;
    probe.result = FamilyResult{family_of_address(probe.target->address), probe.target->address,
                                std::string(status), milliseconds_since(start)};
}

// Moves the probe on as far as it goes without waiting.
void advance(Probe& probe, Clock::time_point start) {
    const Transport& transport = *probe.target->transport;
    if (probe.step == Step::connecting) {
        probe.socket.finish_connect();
        probe.begin_step(Step::sending);
    }
    if (probe.step == Step::sending) {
        // With a payload of 40 bytes of which 15 are taken, sent becomes 15 and the next call
        // offers the remaining 25. A full socket takes 0 and the step stays as it is.
        probe.sent += probe.socket.send_some(std::span(probe.payload).subspan(probe.sent));
        if (probe.sent < probe.payload.size()) {
            return;
        }
        probe.begin_step(Step::receiving);
    }
    if (probe.step == Step::receiving) {
        // Tests whether there was a reply, not whether it has bytes: an end of stream gives an
        // empty reply and settles the probe too.
        if (const auto reply = probe.socket.try_receive(transport.receive_limit)) {
            settle(probe, reply_status(reply_kind(transport, *reply)), start);
        }
    }
}

void open(Probe& probe, Clock::time_point start) {
    const Endpoint peer = endpoint_of(probe.target->address, probe.target->port);
    // The socket gets no stop token, so the stop request is noticed by the batch loop instead.
    probe.socket = Socket::open(peer.family, probe.target->transport->socket_type);
    probe.begin_step(Step::connecting);
    if (probe.socket.start_connect(peer)) {
        // The step must change before advance is called, which would otherwise finish a connect
        // that is already complete.
        probe.begin_step(Step::sending);
        advance(probe, start);
    }
}

short awaited_events(const Probe& probe) {
    return probe.step == Step::receiving ? POLLIN : POLLOUT;
}

// Every socket error settles its probe as failed; the others go on.
template <typename Action>
void guarded(Probe& probe, Clock::time_point start, Action action) {
    try {
        action();
    } catch (const SocketError&) {
        settle(probe, probe_status::FAILED, start);
    }
}

}  // namespace

std::vector<FamilyResult> probe_at_once(const std::vector<ProbeTarget>& targets,
                                        std::stop_token stop) {
    const auto start = Clock::now();
    // Holds its size from here on: the poll loop keeps pointers to the elements, which a
    // reallocation would break.
    std::vector<Probe> probes;
    probes.reserve(targets.size());
    for (const ProbeTarget& target : targets) {
        probes.push_back(
            Probe{&target, probe_payload(*target.transport, build_openvpn_reset_packet())});
    }
    for (Probe& probe : probes) {
        guarded(probe, start, [&] { open(probe, start); });
    }

    // waiting[i] is the poll entry of *owners[i], so both lists are cleared and filled together.
    std::vector<pollfd> waiting;
    std::vector<Probe*> owners;
    for (;;) {
        throw_if_stopped(stop);
        waiting.clear();
        owners.clear();
        // The wait ends at the nearest deadline or after one slice, whichever is sooner. With
        // deadlines 30 ms and 400 ms away it is 30 ms; with only the second it is 50 ms.
        auto next_deadline = Clock::now() + POLL_SLICE;
        for (Probe& probe : probes) {
            if (probe.step == Step::done) {
                continue;
            }
            if (probe.deadline <= Clock::now()) {
                // Only a receive that times out is an answer of its own.
                settle(probe,
                       probe.step == Step::receiving ? probe.target->transport->no_reply_status
                                                     : probe_status::FAILED,
                       start);
                continue;
            }
            waiting.push_back(pollfd{probe.socket.fd(), awaited_events(probe), 0});
            owners.push_back(&probe);
            next_deadline = std::min(next_deadline, probe.deadline);
        }
        if (waiting.empty()) {
            break;
        }
        // Rounded up, because 0.4 ms cut down to 0 would make the loop spin until the deadline.
        // The result can be negative when a deadline passed while the list was built, hence the
        // max with 0.
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(next_deadline - Clock::now());
        const int ready = wait_for_sockets(waiting, std::max(wait, std::chrono::milliseconds(0)));
        if (ready < 0 && !is_interrupted(last_socket_error())) {
            throw SocketError::from_errno(last_socket_error());
        }
        // An interrupted wait leaves ready below 0, so no revents are read and the loop starts
        // over.
        for (std::size_t i = 0; ready > 0 && i < waiting.size(); ++i) {
            // Error and hang-up flags count as well; the socket call in advance then brings out
            // the error.
            if (waiting[i].revents != 0) {
                guarded(*owners[i], start, [&] { advance(*owners[i], start); });
            }
        }
    }

    std::vector<FamilyResult> results;
    // The loop ends only when no probe is left unfinished, so each result is set.
    for (Probe& probe : probes) {
        results.push_back(std::move(*probe.result));
    }
    return results;
}

}  // namespace site_assessment
