// Reading Windows' SIO_TCP_INFO answer (TCP_INFO_v0): from recorded bytes on
// every system, and under Windows (Wine) from the system's own structure.
#ifdef _WIN32
// TCP_INFO_v0 is declared for Windows 10 1703 and later: before any header
// that brings in the system's.
#define NTDDI_VERSION 0x0A000003
#include <winsock2.h>
// After winsock2.h, which declares what it uses.
#include <mstcpip.h>
#endif

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>

#include "speedtest/client/windows_tcp_info.hpp"

namespace site_assessment {
namespace {

// An answer as the system returns it, little-endian, with the counters that
// matter set and every other byte filled, so a field read from the wrong
// place shows.
std::array<std::byte, TCP_INFO_V0_SIZE> answer(std::uint64_t bytes_out, std::uint32_t in_flight,
                                               std::uint32_t retransmitted) {
    std::array<std::byte, TCP_INFO_V0_SIZE> bytes{};
    bytes.fill(std::byte{0xA5});
    const auto put = [&](std::size_t offset, std::uint64_t value, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i) {
            bytes[offset + i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
        }
    };
    put(TCP_INFO_V0_BYTES_OUT, bytes_out, 8);
    put(TCP_INFO_V0_BYTES_IN_FLIGHT, in_flight, 4);
    put(TCP_INFO_V0_BYTES_RETRANS, retransmitted, 4);
    return bytes;
}

TEST(WindowsTcpInfo, ReadsSentAcknowledgedAndRetransmittedBytes) {
    struct Case {
        const char* name;
        std::uint64_t bytes_out;
        std::uint32_t in_flight;
        std::uint32_t retransmitted;
        std::uint64_t acknowledged;
    };
    const Case cases[] = {
        {"a clean upload", 25'000'000, 64'000, 0, 24'936'000},
        {"one in a hundred sent again", 10'000'000, 50'000, 100'000, 9'850'000},
        {"more than 4 GiB sent: the count is 64 bits", 5'000'000'000, 0, 0x01020304,
         5'000'000'000 - 0x01020304},
        {"just opened: nothing acknowledged, never below nothing", 1'000, 1'000, 500, 0},
    };
    for (const Case& c : cases) {
        const auto bytes = answer(c.bytes_out, c.in_flight, c.retransmitted);
        const auto counters = send_counters_from_tcp_info_v0(bytes);
        ASSERT_TRUE(counters) << c.name;
        EXPECT_EQ(counters->acknowledged, c.acknowledged) << c.name;
        ASSERT_TRUE(counters->retransmitted) << c.name;
        EXPECT_EQ(counters->retransmitted->counted, c.bytes_out) << c.name;
        EXPECT_EQ(counters->retransmitted->lossy, c.retransmitted) << c.name;
        EXPECT_STREQ(counters->method, RETRANSMITTED_BYTES) << c.name;
    }
    const auto bytes = answer(1, 0, 0);
    EXPECT_FALSE(send_counters_from_tcp_info_v0(std::span(bytes).first(TCP_INFO_V0_SIZE - 1)))
        << "a short answer tells nothing";
}

#ifdef _WIN32
TEST(WindowsTcpInfo, ReadsTheSystemsOwnStructure) {
    TCP_INFO_v0 info{};
    info.BytesOut = 7'000'000'123;
    info.BytesInFlight = 30'000;
    info.BytesRetrans = 70'000;
    info.BytesIn = 999;
    info.Mss = 1460;
    const auto counters = send_counters_from_tcp_info_v0(std::as_bytes(std::span(&info, 1)));
    ASSERT_TRUE(counters);
    EXPECT_EQ(counters->acknowledged, 7'000'000'123U - 100'000U);
    ASSERT_TRUE(counters->retransmitted);
    EXPECT_EQ(counters->retransmitted->counted, 7'000'000'123U);
    EXPECT_EQ(counters->retransmitted->lossy, 70'000U);
}
#endif

}  // namespace
}  // namespace site_assessment
