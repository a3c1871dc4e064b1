#include "probe/probe_transport.hpp"

#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

Bytes probe_payload(const Transport& transport, const Bytes& probe) {
    return transport.tcp_mode ? wrap_openvpn_tcp_packet(probe) : probe;
}

std::string reply_kind(const Transport& transport, std::span<const std::uint8_t> reply) {
    return parse_openvpn_response(reply, transport.tcp_mode);
}

std::string_view reply_status(std::string_view response_kind) {
    return is_expected_openvpn_response(response_kind) ? probe_status::REACHABLE
                                                       : probe_status::UNEXPECTED_RESPONSE;
}

}  // namespace site_assessment
