#pragma once

#include <stop_token>
#include <string>
#include <vector>

#include "probe/probe_transport.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// One handshake probe of one address and port.
struct ProbeTarget {
    const Transport* transport;
    std::string address;
    int port;
};

// Sends every probe at once and waits for all of them in one poll loop, each
// step with its transport's time-out, so the whole takes about as long as the
// slowest probe. One entry per target, in order; the latency counts from the
// start of the batch. Asked to stop, it throws AssessmentStopped within a
// poll slice. A failing random source throws.
std::vector<FamilyResult> probe_at_once(const std::vector<ProbeTarget>& targets,
                                        std::stop_token stop);

}  // namespace site_assessment
