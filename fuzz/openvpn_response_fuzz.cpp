// The reply classifier sees whatever a tunnel port sends back. The first input
// byte picks the mode; the rest is the reply.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "site_assessment_core/openvpn_probe.hpp"

namespace {

using site_assessment::is_expected_openvpn_response;
using site_assessment::parse_openvpn_response;

bool is_known_kind(const std::string& kind, bool tcp_mode) {
    if (kind == "ack" || kind == "server-reset" || kind == "control") {
        return true;
    }
    if (kind == (tcp_mode ? "short-response" : "empty-response")) {
        return true;
    }
    if (kind.rfind("opcode-", 0) != 0) {
        return false;
    }
    const std::string number = kind.substr(7);
    if (number.empty() || number.size() > 2 || (number.size() == 2 && number[0] == '0')) {
        return false;
    }
    const int opcode = std::stoi(number);
    return opcode >= 0 && opcode <= 31 && opcode != 4 && opcode != 5 && opcode != 8;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const bool tcp_mode = (data[0] & 1) != 0;
    const std::span<const std::uint8_t> reply(data + 1, size - 1);
    const std::string kind = parse_openvpn_response(reply, tcp_mode);
    if (!is_known_kind(kind, tcp_mode)) {
        std::abort();
    }
    (void)is_expected_openvpn_response(kind);

    // A whole UDP packet framed for TCP must classify the same way; the
    // 16-bit length frames at most 65,535 bytes (longer inputs need -max_len).
    if (!tcp_mode && !reply.empty() && reply.size() <= 0xFFFF) {
        const auto framed = site_assessment::wrap_openvpn_tcp_packet(reply);
        if (parse_openvpn_response(framed, true) != kind) {
            std::abort();
        }
    }
    return 0;
}
