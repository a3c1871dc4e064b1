#pragma once

#include <array>
#include <chrono>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "site_assessment_core/address_family.hpp"
#include "site_assessment_core/probe_timeouts.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

inline constexpr std::array<int, 2> UDP_PORTS{1194, 1294};
inline constexpr std::array<int, 2> TCP_PORTS{443, 444};

// The system resolver failed; what() is its own description of the error.
class ResolverError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Distinct numeric addresses of the name, in the resolver's order.
// Throws ResolverError when the resolver fails.
std::vector<std::string> resolve_addresses(const std::string& hostname);
// The same, ended at once by a stop (AssessmentStopped). The system's lookup
// cannot be interrupted, so it runs on a thread of its own; a stop leaves it
// to end by the resolver's own time-outs, and its answer is dropped.
std::vector<std::string> resolve_addresses(const std::string& hostname,
                                           const std::stop_token& stop);
// The same limited to one family; AddressFamily::any asks as above.
std::vector<std::string> resolve_addresses(const std::string& hostname, AddressFamily family,
                                           const std::stop_token& stop);
// The same given up after `limit` with a ResolverError.
std::vector<std::string> resolve_addresses(const std::string& hostname, AddressFamily family,
                                           const std::stop_token& stop,
                                           std::chrono::milliseconds limit);

// With a stop token, a stop throws AssessmentStopped within a tenth of a
// second, whether the test waits for the name lookup or for the socket.
TestResult run_udp_test(const std::string& hostname, int port);
TestResult run_tcp_test(const std::string& hostname, int port);
TestResult run_dns_test(const std::string& hostname);
// The same with the resolver asked for one family's addresses only (any:
// all, in its order).
TestResult run_udp_test(const std::string& hostname, int port, AddressFamily family,
                        const std::stop_token& stop);
TestResult run_tcp_test(const std::string& hostname, int port, AddressFamily family,
                        const std::stop_token& stop);
TestResult run_dns_test(const std::string& hostname, AddressFamily family,
                        const std::stop_token& stop);

// The verdict (every result "reachable") and one result per port, in port order.
using SuiteResult = std::pair<bool, std::vector<TestResult>>;
SuiteResult run_udp_suite(const std::string& hostname);
SuiteResult run_tcp_suite(const std::string& hostname);
SuiteResult run_udp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token& stop);
SuiteResult run_tcp_suite(const std::string& hostname, AddressFamily family,
                          const std::stop_token& stop);

}  // namespace site_assessment
