#pragma once

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace site_assessment::testing {

// Moves this test process into a network namespace of its own, which has only
// a loopback device that is down: no route, no resolver, no peer. Returns an
// empty text, or why it could not (not root).
inline std::string enter_offline_network_namespace() {
    if (unshare(CLONE_NEWNET) != 0) {
        return std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno);
    }
    return {};
}

}  // namespace site_assessment::testing
