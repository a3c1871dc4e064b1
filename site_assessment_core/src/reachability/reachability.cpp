/*
 * Tests whether a host name resolves and whether its ports answer an OpenVPN handshake probe over
 * UDP or TCP. The UDP and TCP tests share one routine that resolves the name and tries the
 * addresses in turn until one connects, takes the probe and answers or stays silent; the transport
 * passed in supplies what differs. Network failures become failed results rather than exceptions,
 * while a stop request always leaves as AssessmentStopped. A suite runs the same test port after
 * port.
 */
#include "site_assessment_core/reachability.hpp"

#include <algorithm>
#include <span>
#include <string_view>

#include "platform/error_kind.hpp"
#include "probe/probe_transport.hpp"
#include "probe/socket.hpp"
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

// Takes the exception by reference because dynamic_cast needs its real type; a copy as
// std::exception would lose it. Whatever is neither a socket nor a resolver error counts as a
// system error.
Failure failure_of(const std::exception& error) {
    if (const auto* socket_error = dynamic_cast<const SocketError*>(&error)) {
        return {socket_error->kind(), error.what()};
    }
    if (dynamic_cast<const ResolverError*>(&error) != nullptr) {
        return {ErrorKind::resolver, error.what()};
    }
    return {ErrorKind::system, error.what()};
}

// Gives milliseconds with one decimal: 0.01234 seconds become 12.34 and then 12.3.
double latency_since(Clock::time_point start) {
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return round_to_decimals(elapsed.count() * 1000.0, 1);
}

// A string_view does not turn into a std::string by itself, which the result fields below need.
std::string text(std::string_view view) { return std::string(view); }

// Any data ends the test, but only a reply whose kind maps to REACHABLE makes it ok. Details hold
// the size of the reply, such as "bytes=26".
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

// Silence after a complete send is not a failure here: ok is true, and the transport's own status
// tells it apart from a real answer.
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

// The message is the prefix followed by the error's description, and details hold the word for the
// error kind. The port is empty for a DNS test.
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
    // A later attempt overwrites its family's entry in place. If IPv6 fails, IPv4 fails and a
    // second IPv6 address answers, the entries are IPv6 with that second address, then IPv4.
    void record(const std::string& address, std::string_view status, double latency_ms) {
        const AddressFamily family = family_of_address(address);
        auto entry = std::find_if(entries_.begin(), entries_.end(),
                                  [&family](const FamilyResult& e) { return e.family == family; });
        if (entry == entries_.end()) {
            // Inserting may move the vector's storage, so entry has to be taken anew from the
            // returned iterator.
            entry = entries_.insert(entries_.end(), FamilyResult{family, "", "", std::nullopt});
        }
        *entry = FamilyResult{family, address, std::string(status), latency_ms};
    }
    // Moves the entries out, so call it once, when the test is over.
    std::vector<FamilyResult> take() { return std::move(entries_); }

  private:
    std::vector<FamilyResult> entries_;
};

// Addresses are tried one at a time. A socket error while connecting, sending or receiving leads
// to the next address; a reply of any sort, or silence until the time-out, ends the test at once.
// If all addresses fail, the result reports the last error.
TestResult run_probe_test(const Transport& transport, const std::string& hostname, int port,
                          AddressFamily family, const std::stop_token& stop) {
    // Latencies count from here, so they include the lookup and the time spent on addresses that
    // failed earlier.
    const auto start = Clock::now();
    // A failing random source is not a network failure: it leaves the test.
    const Bytes probe = build_openvpn_reset_packet();
    const Bytes payload = probe_payload(transport, probe);

    std::vector<std::string> tried;
    FamilyOutcomes outcomes;
    // Moves the attempt lists into the result, so it may run only once; each call is part of a
    // return.
    const auto with_attempts = [&](TestResult result) {
        result.addresses_tried = std::move(tried);
        result.families = outcomes.take();
        return result;
    };
    // Stands as the reason when the lookup gives an empty list and the loop never runs.
    Failure failure{ErrorKind::noaddress, text(NO_ADDRESS_MESSAGE)};
    try {
        for (const std::string& address : resolve_addresses(hostname, family, stop)) {
            tried.push_back(address);
            try {
                // Errors before the attempt (no socket for this family) end the test.
                const Endpoint peer = endpoint_of(address, port);
                Socket socket = Socket::open(peer.family, transport.socket_type, stop);
                // The inner try covers just the exchange. A SocketError from the two lines above
                // it passes this handler by and ends the test instead of moving on.
                try {
                    socket.connect(peer, transport.timeout);
                    socket.send_all(payload, transport.timeout);
                    const auto reply =
                        socket.receive_once(transport.receive_limit, transport.timeout);
                    const double latency_ms = latency_since(start);
                    TestResult result =
                        reply
                            ? reply_result(transport, hostname, port, latency_ms, *reply)
                            : no_reply_result(transport, hostname, port, latency_ms, probe.size());
                    outcomes.record(address, result.status, latency_ms);
                    return with_attempts(std::move(result));
                } catch (const SocketError& error) {
                    failure = failure_of(error);
                }
            } catch (const AssessmentStopped&) {
                throw;
            } catch (...) {
                // Records the attempt before the error leaves the loop, so that the failed result
                // still shows this address among its families.
                outcomes.record(address, probe_status::FAILED, latency_since(start));
                throw;
            }
            // Reached only after a socket error in the exchange, since both outcomes without an
            // error have returned.
            outcomes.record(address, probe_status::FAILED, latency_since(start));
        }
    } catch (const AssessmentStopped&) {
        // Keeps a stop request from being turned into a failed result by the handler below.
        throw;
    } catch (const std::exception& error) {
        failure = failure_of(error);
    }
    return with_attempts(failed_result(transport.kind, hostname, port, transport.failure_prefix,
                                       latency_since(start), failure));
}

// Ports are tested one after another, so the time-outs of silent ports add up. Results keep the
// order of the ports.
SuiteResult run_suite(const Transport& transport, std::span<const int> ports,
                      const std::string& hostname, AddressFamily family,
                      const std::stop_token& stop) {
    std::vector<TestResult> results;
    for (const int port : ports) {
        results.push_back(run_probe_test(transport, hostname, port, family, stop));
    }
    // Goes by the status and not by ok, because a silent port can have ok set without having
    // answered. One port that is not reachable makes the verdict false.
    const bool verdict = std::all_of(results.begin(), results.end(), [](const TestResult& r) {
        return r.status == probe_status::REACHABLE;
    });
    return {verdict, std::move(results)};
}

}  // namespace

TestResult run_udp_test(const std::string& hostname, int port) {
    // An empty stop token never asks to stop, so this form runs to its end.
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

// Success means that the lookup did not throw; no address is contacted. The lists of addresses and
// families are not filled in.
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
        // Here the latency is the time until the lookup gave up.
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
