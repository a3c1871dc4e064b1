#pragma once

#include <optional>
#include <string>

#include "site_assessment_report/findings.hpp"

namespace site_assessment {

// How a finding names the ports and the gateway: "UDP 1194 and 1294",
// "tunnel-east.example (192.0.2.7)", and "these addresses", "this address" or
// the host name.
struct PortsAndGateway {
    std::string ports;
    std::string gateway;
    std::string destination;
};

// The finding of ports whose first exchange passed and whose handshake after
// it did not, as `first` of them shows; nothing for any other status.
std::optional<Finding> handshake_finding(Check check, const TestResult& first,
                                         const PortsAndGateway& words);

}  // namespace site_assessment
