// The handshake step reads whatever the gateway sends after its reset. The
// input is a run of packets, each with a 16-bit length in front (as the
// tunnel frames them over TCP); the first is taken as the reset. Whatever
// comes, the step keeps to its bounds and ends with one of its outcomes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "handshake/control_packet.hpp"
#include "handshake/handshake_exchange.hpp"
#include "handshake/tcp_frames.hpp"
#include "handshake/tls_reply.hpp"

namespace {

using namespace site_assessment;

// A probe whose session id the reset must echo: bytes 1 to 8 of the input's
// first packet stand for it, so the fuzzer can reach past the reset.
Bytes probe_for(const Bytes& reset) {
    Bytes probe(18, 0);
    probe[0] = 0x38;
    // The reset acknowledges the probe with the probe's id after its ack id.
    if (reset.size() >= 26) {
        std::copy_n(reset.begin() + 14, 8, probe.begin() + 1);
    }
    return probe;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    (void)classify_tls_reply(input);
    (void)parse_control_packet(input);

    TcpFrames frames;
    frames.add(input);
    const auto reset = frames.next();
    if (!reset) {
        return 0;
    }
    const Bytes probe = probe_for(*reset);
    auto exchange = HandshakeExchange::after_reset(probe, *reset, {true, 20});
    if (!exchange) {
        return 0;
    }
    const auto start = std::chrono::steady_clock::now();
    for (const Bytes& packet : exchange->start(start)) {
        if (packet.size() > MAX_CONTROL_PACKET) {
            std::abort();
        }
    }
    int packets = 0;
    while (auto packet = frames.next()) {
        for (const Bytes& answer : exchange->receive(*packet)) {
            if (answer.size() > MAX_CONTROL_PACKET) {
                std::abort();
            }
        }
        if (++packets > 100000) {
            std::abort();
        }
    }
    // Every retransmission of the schedule, then the end of the step.
    (void)exchange->tick(start + HANDSHAKE_TIMEOUT);
    const HandshakeSummary summary = exchange->summary();
    if (summary.packets_sent > 5 + 64 || summary.packets_received > 64) {
        std::abort();
    }
    return 0;
}
