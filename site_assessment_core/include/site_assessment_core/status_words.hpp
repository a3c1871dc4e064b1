#pragma once

#include <string_view>

namespace site_assessment {

// The fixed words of the records' status fields, written down once: code
// compares with these, never with the words themselves. A new word is one
// line here (and a row in docs/reference.md).

// TestResult::status and FamilyResult::status.
namespace probe_status {
inline constexpr std::string_view REACHABLE = "reachable";
inline constexpr std::string_view UNEXPECTED_RESPONSE = "unexpected-response";
inline constexpr std::string_view INCONCLUSIVE = "inconclusive";
inline constexpr std::string_view CONNECTED_NO_OPENVPN_RESPONSE = "connected-no-openvpn-response";
inline constexpr std::string_view FAILED = "failed";
inline constexpr std::string_view RESOLVED = "resolved";
}  // namespace probe_status

// SpeedtestNetworkFailure::cause: what stopped a speed-test network, where a
// finding can name it (empty for anything else).
namespace speedtest_failure_cause {
inline constexpr std::string_view LOOKUP = "lookup";            // a name did not resolve
inline constexpr std::string_view ROUTE = "route";              // no route to the host
inline constexpr std::string_view CERTIFICATE = "certificate";  // the certificate did not verify
}  // namespace speedtest_failure_cause

// ConnectivityCheck::outcome.
namespace connectivity_outcome {
inline constexpr std::string_view NO_CONTENT = "no-content";  // 204, as a free network answers
inline constexpr std::string_view REDIRECTED = "redirected";  // 3xx
inline constexpr std::string_view PAGE = "page";              // any other answer
inline constexpr std::string_view FAILED = "failed";
}  // namespace connectivity_outcome

}  // namespace site_assessment
