#include "site_assessment_core/reachability.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "handshake/follow_handshake.hpp"
#include "platform/error_kind.hpp"
#include "probe/probe_transport.hpp"
#include "probe/socket.hpp"
#include "reachability/handshake_verdict.hpp"
#include "site_assessment_core/assessment_stopped.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view NO_ADDRESS_MESSAGE = "No address records resolved.";

struct Failure {
    ErrorKind kind;
    std::string description;
};

Failure failure_of(const std::exception& error) {
    if (const auto* socket_error = dynamic_cast<const SocketError*>(&error)) {
        return {socket_error->kind(), error.what()};
    }
    if (dynamic_cast<const ResolverError*>(&error) != nullptr) {
        return {ErrorKind::resolver, error.what()};
    }
    return {ErrorKind::system, error.what()};
}

double latency_since(Clock::time_point start) {
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return round_to_decimals(elapsed.count() * 1000.0, 1);
}

std::string text(std::string_view view) { return std::string(view); }

TestResult reply_result(const Transport& transport, const std::string& hostname, int port,
                        double latency_ms, std::span<const std::uint8_t> reply) {
    const std::string response_kind = reply_kind(transport, reply);
    const std::string details = "bytes=" + std::to_string(reply.size());
    if (reply_status(response_kind) == probe_status::REACHABLE) {
        return {text(transport.kind),
                hostname,
                port,
                text(probe_status::REACHABLE),
                true,
                latency_ms,
                text(transport.kind) + " probe received " + response_kind + ".",
                details};
    }
    return {text(transport.kind),
            hostname,
            port,
            text(probe_status::UNEXPECTED_RESPONSE),
            false,
            latency_ms,
            text(transport.kind) + " socket returned non-OpenVPN data (" + response_kind + ").",
            details};
}

TestResult no_reply_result(const Transport& transport, const std::string& hostname, int port,
                           double latency_ms, std::size_t probe_length) {
    return {text(transport.kind),
            hostname,
            port,
            text(transport.no_reply_status),
            true,
            latency_ms,
            text(transport.no_reply_message),
            "probe=" + std::to_string(probe_length)};
}

TestResult failed_result(std::string_view kind, const std::string& hostname,
                         std::optional<int> port, std::string_view prefix, double latency_ms,
                         const Failure& failure) {
    return {text(kind),
            hostname,
            port,
            text(probe_status::FAILED),
            false,
            latency_ms,
            text(prefix) + failure.description,
            text(error_kind_word(failure.kind))};
}

// The family entries of one test: each family's last attempt, in the order
// the families were first tried.
class FamilyOutcomes {
  public:
    void record(const std::string& address, std::string_view status, double latency_ms) {
        const AddressFamily family = family_of_address(address);
        auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&family](const FamilyResult& e) { return e.family == family; });
        if (entry == entries_.end()) {
            entry = entries_.insert(entries_.end(), FamilyResult{family, "", "", std::nullopt});
        }
        *entry = FamilyResult{family, address, std::string(status), latency_ms};
    }
    std::vector<FamilyResult> take() { return std::move(entries_); }

  private:
    std::vector<FamilyResult> entries_;
};

// What every attempt of one test shares.
struct ProbeTest {
    const Transport& transport;
    const std::string& hostname;
    int port;
    const std::stop_token& stop;
    Clock::time_point start;
    Bytes probe;
};

// The exchange with one address: its result, or the socket error that sends
// the test on to the next address.
std::optional<TestResult> exchange_with(const ProbeTest& test, const std::string& address,
                                        Failure& failure) {
    const Transport& transport = test.transport;
    // Errors before the attempt (no socket for this family) end the test.
    const Endpoint peer = endpoint_of(address, test.port);
    Socket socket = Socket::open(peer.family, transport.socket_type, test.stop);
    try {
        socket.connect(peer, transport.timeout);
        socket.send_all(probe_payload(transport, test.probe), transport.timeout);
        const auto reply = socket.receive_once(transport.receive_limit, transport.timeout);
        const double latency_ms = latency_since(test.start);
        if (!reply) {
            return no_reply_result(transport, test.hostname, test.port, latency_ms,
                                   test.probe.size());
        }
        TestResult result = reply_result(transport, test.hostname, test.port, latency_ms, *reply);
        if (result.status != probe_status::REACHABLE) {
            return result;
        }
        // One handshake per port: on the same socket, so a filter sees one flow.
        return with_handshake(std::move(result),
                              follow_handshake(socket, transport.socket_type == SOCK_DGRAM,
                                               peer.family, test.probe, *reply));
    } catch (const SocketError& error) {
        failure = failure_of(error);
        return std::nullopt;
    }
}

// The same, with the address's family entry recorded on every way out.
std::optional<TestResult> attempt(const ProbeTest& test, const std::string& address,
                                  Failure& failure, FamilyOutcomes& outcomes) {
    std::optional<TestResult> result;
    try {
        result = exchange_with(test, address, failure);
    } catch (const AssessmentStopped&) {
        throw;
    } catch (...) {
        outcomes.record(address, probe_status::FAILED, latency_since(test.start));
        throw;
    }
    if (result) {
        outcomes.record(address, first_exchange_status(*result), *result->latency_ms);
    } else {
        outcomes.record(address, probe_status::FAILED, latency_since(test.start));
    }
    return result;
}

TestResult run_probe_test(const Transport& transport, const std::string& hostname, int port,
                          AddressFamily family, const std::stop_token& stop) {
    const auto start = Clock::now();
    // A failing random source is not a network failure: it leaves the test.
    const ProbeTest test{transport, hostname, port, stop, start, build_openvpn_reset_packet()};
    std::vector<std::string> tried;
    FamilyOutcomes outcomes;
    Failure failure{ErrorKind::noaddress, text(NO_ADDRESS_MESSAGE)};
    std::optional<TestResult> result;
    try {
        for (const std::string& address : resolve_addresses(hostname, family, stop)) {
            tried.push_back(address);
            if ((result = attempt(test, address, failure, outcomes))) {
                break;
            }
        }
    } catch (const AssessmentStopped&) {
        throw;
    } catch (const std::exception& error) {
        failure = failure_of(error);
    }
    if (!result) {
        result = failed_result(transport.kind, hostname, port, transport.failure_prefix,
                               latency_since(start), failure);
    }
    result->addresses_tried = std::move(tried);
    result->families = outcomes.take();
    if (!result->handshake) {
        result->handshake = HandshakeStep{std::string(handshake_outcome::NOT_TRIED)};
    }
    return std::move(*result);
}

SuiteResult run_suite(const Transport& transport, std::span<const int> ports,
                      const std::string& hostname, AddressFamily family,
                      const std::stop_token& stop) {
    std::vector<TestResult> results;
    for (const int port : ports) {
        results.push_back(run_probe_test(transport, hostname, port, family, stop));
    }
    const bool verdict = std::all_of(results.begin(), results.end(), [](const TestResult& r) {
        return r.status == probe_status::REACHABLE;
    });
    return {verdict, std::move(results)};
}

}  // namespace

TestResult run_udp_test(const std::string& hostname, int port) {
    return run_udp_test(hostname, port, AddressFamily::any, {});
}

TestResult run_udp_test(const std::string& hostname, int port, AddressFamily family,
                        const std::stop_token& stop) {
    return run_probe_test(UDP_TRANSPORT, hostname, port, family, stop);
}

TestResult run_tcp_test(const std::string& hostname, int port) {
    return run_tcp_test(hostname, port, AddressFamily::any, {});
}

TestResult run_tcp_test(const std::string& hostname, int port, AddressFamily family,
                        const std::stop_token& stop) {
    return run_probe_test(TCP_TRANSPORT, hostname, port, family, stop);
}

TestResult run_dns_test(const std::string& hostname) {
    return run_dns_test(hostname, AddressFamily::any, {});
}

TestResult run_dns_test(const std::string& hostname, AddressFamily family,
                        const std::stop_token& stop) {
    const auto start = Clock::now();
    try {
        const auto addresses = resolve_addresses(hostname, family, stop);
        return {"DNS",
                hostname,
                std::nullopt,
                text(probe_status::RESOLVED),
                true,
                latency_since(start),
                "OS DNS resolver returned " + std::to_string(addresses.size()) + " address(es).",
                text(probe_status::RESOLVED)};
    } catch (const AssessmentStopped&) {
        throw;
    } catch (const std::exception& error) {
        return failed_result("DNS", hostname, std::nullopt,
                             "DNS lookup failed: ", latency_since(start), failure_of(error));
    }
}

SuiteResult run_udp_suite(const std::string& hostname) {
    return run_udp_suite(hostname, AddressFamily::any, {});
}

SuiteResult run_udp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token& stop) {
    return run_suite(UDP_TRANSPORT, UDP_PORTS, hostname, family, stop);
}

SuiteResult run_tcp_suite(const std::string& hostname) {
    return run_tcp_suite(hostname, AddressFamily::any, {});
}

SuiteResult run_tcp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token& stop) {
    return run_suite(TCP_TRANSPORT, TCP_PORTS, hostname, family, stop);
}

}  // namespace site_assessment
