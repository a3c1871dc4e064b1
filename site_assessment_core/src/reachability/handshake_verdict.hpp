#pragma once

// What the handshake after the first reply means for a port's result.

#include <string_view>

#include "handshake/handshake_exchange.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

HandshakeStep handshake_step(const HandshakeSummary& summary);

// A result whose first reply passed, with what the handshake then saw: a cut
// or lost large packets turn it into a failure of its own.
TestResult with_handshake(TestResult result, const HandshakeSummary& summary);

// The status of the first exchange alone, as the family entries record it.
std::string_view first_exchange_status(const TestResult& result);

}  // namespace site_assessment
