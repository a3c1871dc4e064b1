/*
 * Checks the OpenVPN probe's byte handling with no network: the reset packet, its TCP length
 * prefix, the naming of a reply, and which names count as an expected answer. Packets are built
 * and framed by the library itself, while replies are written out by hand as bytes. The strings
 * that parse_openvpn_response returns are the input of is_expected_openvpn_response, so both
 * tables depend on the same spelling.
 */
#include "site_assessment_core/openvpn_probe.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

namespace site_assessment {
namespace {

TEST(ResetPacket, LayoutAndFreshSessionId) {
    const Bytes first = build_openvpn_reset_packet();
    const Bytes second = build_openvpn_reset_packet();
    for (const Bytes& packet : {first, second}) {
        ASSERT_EQ(packet.size(), 18u);
        EXPECT_EQ(packet[0], 0x38);
        // Bytes 1 to 8 are the session id, so the zeros start at 9 and run to the last byte, 17.
        EXPECT_TRUE(std::all_of(packet.begin() + 9, packet.end(), [](auto b) { return b == 0; }));
    }
    EXPECT_FALSE(std::equal(first.begin() + 1, first.begin() + 9, second.begin() + 1))
        << "session ids of two probes should differ";
}

TEST(ResetPacket, TcpFraming) {
    const Bytes probe = build_openvpn_reset_packet();
    const Bytes framed = wrap_openvpn_tcp_packet(probe);
    ASSERT_EQ(framed.size(), 20u);
    EXPECT_EQ(framed[0], 0x00);
    EXPECT_EQ(framed[1], 0x12);
    EXPECT_TRUE(std::equal(probe.begin(), probe.end(), framed.begin() + 2));

    // The 18-byte probe leaves the high byte at 0, so a longer payload is needed to see it filled.
    EXPECT_EQ(wrap_openvpn_tcp_packet(Bytes(0x1234, 0)).at(0), 0x12);
    EXPECT_EQ(wrap_openvpn_tcp_packet(Bytes{}), (Bytes{0, 0}));
    // 65,535 is the largest length two bytes can hold, so one byte more must throw rather than
    // wrap to 0.
    EXPECT_THROW(wrap_openvpn_tcp_packet(Bytes(65536, 0)), std::length_error);
}

struct ParseCase {
    Bytes payload;
    bool tcp_mode;
    const char* kind;
};

// Prefix and body vary separately: framed_reply(14, 10, 0x40) gives 00 0E, then 40 and nine zeros,
// a packet cut short.
Bytes framed_reply(std::size_t announced, std::size_t present, std::uint8_t first) {
    Bytes reply{static_cast<std::uint8_t>(announced >> 8), static_cast<std::uint8_t>(announced)};
    for (std::size_t i = 0; i < present; ++i) reply.push_back(i == 0 ? first : 0);
    return reply;
}

TEST(ParseResponse, Table) {
    // The opcode is the first byte shifted right by three: 0x2A >> 3 is 5, like 0x28, and 0xFF >>
    // 3 is 31. In TCP mode that byte follows the two-byte prefix.
    const ParseCase cases[] = {
        {{0x28}, false, "ack"},
        {{0x2A}, false, "ack"},  // key id is ignored
        {{0x20}, false, "control"},
        {{0x40, 1, 2}, false, "server-reset"},
        {{0x38}, false, "opcode-7"},  // an echo of the probe
        {{0x48}, false, "opcode-9"},
        {{0x00}, false, "opcode-0"},
        {{0xFF}, false, "opcode-31"},
        {{0x00, 0x12, 0x38}, false, "opcode-0"},  // a TCP prefix read as UDP
        {{}, false, "empty-response"},
        {{}, true, "short-response"},
        {{0x00, 0x0E}, true, "short-response"},
        {{0x00, 0x00, 0x40}, true, "short-response"},  // length 0
        {framed_reply(14, 14, 0x40), true, "server-reset"},
        {framed_reply(14, 10, 0x40), true, "short-response"},  // split across receives
        {{0x00, 0x01, 0x28}, true, "ack"},
        {{0x00, 0x01, 0x20, 0x00, 0x05, 0x40}, true, "control"},  // a second packet is ignored
        {framed_reply(0xFFFF, 0xFFFF, 0x38), true, "opcode-7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_openvpn_response(c.payload, c.tcp_mode), c.kind)
            << "tcp=" << c.tcp_mode << " size=" << c.payload.size();
    }
}

TEST(ExpectedResponse, OnlyAckServerResetAndControl) {
    for (const char* kind : {"ack", "server-reset", "control"}) {
        EXPECT_TRUE(is_expected_openvpn_response(kind)) << kind;
    }
    for (const char* kind :
         {"short-response", "empty-response", "opcode-7", "opcode-0", "", "ACK", "ack "}) {
        EXPECT_FALSE(is_expected_openvpn_response(kind)) << kind;
    }
}

}  // namespace
}  // namespace site_assessment
