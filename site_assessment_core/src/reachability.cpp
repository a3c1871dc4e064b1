/*
 * Answers the UDP, TCP and DNS tests with fixed "failed" results of the kind "system", without
 * using the network, while resolve_addresses throws std::logic_error. Each suite holds the results
 * for the first two ports of its list, and its own outcome is false.
 */
#include "site_assessment_core/reachability.hpp"

#include <stdexcept>

namespace site_assessment {

// Placeholder until the socket tests land.
std::vector<std::string> resolve_addresses(const std::string&) { throw std::logic_error("todo"); }
TestResult run_udp_test(const std::string& h, int p) {
    return {"UDP", h, p, "failed", false, 0.0, "UDP probe failed: not implemented", "system"};
}
TestResult run_tcp_test(const std::string& h, int p) {
    return {"TCP", h, p, "failed", false, 0.0, "TCP connection failed: not implemented", "system"};
}
TestResult run_dns_test(const std::string& h) {
    // DNS results carry no port, hence the nullopt.
    return {"DNS", h, std::nullopt, "failed", false, 0.0, "DNS lookup failed: not implemented", "system"};
}
SuiteResult run_udp_suite(const std::string& h) {
    return {false, {run_udp_test(h, UDP_PORTS[0]), run_udp_test(h, UDP_PORTS[1])}};
}
SuiteResult run_tcp_suite(const std::string& h) {
    return {false, {run_tcp_test(h, TCP_PORTS[0]), run_tcp_test(h, TCP_PORTS[1])}};
}

}  // namespace site_assessment
