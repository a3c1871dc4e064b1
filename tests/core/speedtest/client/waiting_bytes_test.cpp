// What a download's sockets hold that the program has not read: the estimate
// of bytes waiting behind a lost segment, and the system's counters it reads.
#include "speedtest/client/waiting_bytes.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "speedtest/client/send_counters.hpp"

#ifdef __linux__
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include "fake_peers.hpp"
#endif

namespace site_assessment {
namespace {

// A round size, so that segments turn into bytes at sight: five segments ahead of a gap are 5'000
// bytes.
constexpr std::uint64_t MSS = 1000;

// The values go in by position, so their order must follow the fields of ReceiveCounters. The
// first two are running counts for the connection, while `unread` is what the socket holds at that
// moment.
ReceiveCounters counters(std::uint64_t in_sequence, std::uint64_t out_of_order,
                         std::uint64_t unread = 0) {
    return ReceiveCounters{in_sequence, out_of_order, MSS, unread, 0, true};
}

TEST(WaitingBytes, SegmentsAheadOfAGapWaitUntilTheGapIsFilled) {
    struct Step {
        ReceiveCounters socket;
        std::uint64_t waiting;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // The estimate grows by new out-of-order segments times the segment size, shrinks by what
    // arrives in sequence, stops at zero, and has the unread bytes added. In the partly filled
    // gap, 10'000 - 4'000 leaves 6'000. In the last case the fall from 80'000 to 1'000 marks a new
    // connection: its first reading, with 2 segments, is just a baseline, and the rise from 2 to 4
    // then gives 2'000.
    const Case cases[] = {
        {"in sequence, all read: nothing waits",
         {{counters(0, 0), 0}, {counters(50'000, 0), 0}, {counters(90'000, 0), 0}}},
        {"what is in sequence but unread waits",
         {{counters(10'000, 0, 4'000), 4'000}, {counters(20'000, 0, 0), 0}}},
        {"a gap: segments behind it wait, and are released when it is filled",
         {{counters(10'000, 0), 0},
          {counters(10'000, 5), 5 * MSS},
          {counters(10'000, 12), 12 * MSS},
          // The lost segment and the twelve behind it reach the program.
          {counters(23'000, 12), 0}}},
        {"the gap filled in part: the rest still waits",
         {{counters(0, 0), 0}, {counters(0, 10), 10 * MSS}, {counters(4'000, 10), 6 * MSS}}},
        {"released and unread: counted once, as unread",
         {{counters(0, 0), 0}, {counters(0, 8), 8 * MSS}, {counters(9'000, 8, 9'000), 9'000}}},
        {"more passed than waited: never below nothing",
         {{counters(0, 0), 0}, {counters(0, 2), 2 * MSS}, {counters(50'000, 3), 0}}},
        {"a new connection under the same socket starts afresh",
         {{counters(80'000, 0), 0},
          {counters(80'000, 9), 9 * MSS},
          {counters(1'000, 2), 0},
          {counters(1'000, 4), 2 * MSS}}},
    };
    for (const Case& c : cases) {
        // One object serves all steps of a case, because each expected value depends on the
        // readings before it. The socket number stays 7 throughout, so a new connection can be
        // told only by its counters.
        WaitingBytes waiting;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            EXPECT_EQ(waiting.update({{7, c.steps[i].socket}}), c.steps[i].waiting)
                << c.name << ", step " << i;
        }
    }
}

TEST(WaitingBytes, CountsEachGapOnceAsItOpens) {
    struct Step {
        ReceiveCounters socket;
        std::uint64_t gaps;
    };
    // A gap counts when the out-of-order count rises while nothing is waiting. The rise from 5 to
    // 9 comes with 5'000 bytes still waiting and adds none; 14'000 in sequence then clears them,
    // so the rise from 9 to 12 is a second gap. The sum carries on over the new connection, which
    // brings it to 3.
    const Step steps[] = {
        {counters(0, 0), 0},       {counters(0, 5), 1},  // segments ahead of a gap: it opened
        {counters(0, 9), 1},                             // more behind the same gap
        {counters(14'000, 9), 1},                        // filled
        {counters(14'000, 12), 2},                       // another loss
        {counters(30'000, 12), 2},                       // filled, nothing new
        {counters(1'000, 2), 2},  // a new connection: its first reading opens nothing
        {counters(1'000, 4), 3},
    };
    WaitingBytes waiting;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        waiting.update({{7, steps[i].socket}});
        EXPECT_EQ(waiting.gaps_opened(), steps[i].gaps) << "step " << i;
    }
}

TEST(WaitingBytes, AddsUpOverSocketsAndForgetsThoseNoLongerRead) {
    WaitingBytes waiting;
    EXPECT_EQ(waiting.update({{3, counters(0, 0)}, {4, counters(0, 0)}}), 0U);
    // Socket 3 holds 2'000 bytes and socket 4 holds 3'000 plus 500 unread, 5'500 together.
    EXPECT_EQ(waiting.update({{3, counters(0, 2)}, {4, counters(0, 3, 500)}}), 5 * MSS + 500);
    // Socket 4 went; when the same number comes back, its past is not held against it.
    EXPECT_EQ(waiting.update({{3, counters(0, 2)}}), 2 * MSS);
    // Socket 4 is read as if for the first time, so its 6 segments are a baseline and add nothing;
    // compared with the old count of 3 they would have added 3'000.
    EXPECT_EQ(waiting.update({{3, counters(0, 2)}, {4, counters(0, 6)}}), 2 * MSS);
}

#ifdef __linux__

TEST(ReceiveCounters, CountWhatArrivedInSequenceAndWhatIsUnread) {
    // Kept outside the block so that the descriptor's number outlives the Fd objects, which close
    // their sockets at the end of the block.
    int closed = -1;
    {
        const testing::Fd listener = testing::bind_socket("127.0.0.1", SOCK_STREAM);
        ASSERT_EQ(listen(listener.get(), 1), 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(testing::bound_port(listener)));
        const testing::Fd sender(socket(AF_INET, SOCK_STREAM, 0));
        // One thread can play both ends: the kernel completes the handshake for a listening
        // socket, so connect() returns before accept() is called.
        ASSERT_EQ(connect(sender.get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        const testing::Fd receiver(accept(listener.get(), nullptr, nullptr));
        ASSERT_GE(receiver.get(), 0);

        const std::vector<char> data(30'000, 'x');
        // Nobody reads until further down in this same thread, so the data has to fit into the
        // socket buffers for this blocking call to return.
        ASSERT_EQ(send(sender.get(), data.data(), data.size(), 0),
                  static_cast<ssize_t>(data.size()));
        // Loopback delivers at once; wait for it, but not without end.
        std::optional<ReceiveCounters> got;
        // At most 100 waits of 10 ms, about a second in all. If the data has not all come by then,
        // the loop just ends and the checks after it fail.
        for (int tries = 0; tries < 100; ++tries) {
            got = receive_counters(receiver.get());
            ASSERT_TRUE(got);
            if (got->unread == data.size()) {
                break;
            }
            // The result of poll() is not needed, since the next reading of the counters decides
            // whether to go on.
            pollfd readable{receiver.get(), POLLIN, 0};
            poll(&readable, 1, 10);
        }
        EXPECT_EQ(got->in_sequence, data.size());
        EXPECT_EQ(got->unread, data.size());
        EXPECT_EQ(got->out_of_order_segments, 0U);
        EXPECT_TRUE(got->counts_out_of_order);
        EXPECT_GT(got->data_segments, 0U);
        EXPECT_GT(got->segment_size, 0U);

        // The sender's side counts what it sent, and sent again: nothing on loopback.
        const auto sent = send_counters(sender.get());
        ASSERT_TRUE(sent);
        ASSERT_TRUE(sent->retransmitted);
        // Only a lower bound, because how many segments the data is cut into is up to the kernel.
        EXPECT_GE(sent->retransmitted->counted, 1U);
        EXPECT_STREQ(sent->method, RETRANSMITTED_SEGMENTS) << "this kernel tells duplicates apart";
        EXPECT_EQ(sent->retransmitted->lossy, 0U);

        std::array<char, 10'000> buffer{};
        ASSERT_EQ(recv(receiver.get(), buffer.data(), buffer.size(), 0),
                  static_cast<ssize_t>(buffer.size()));
        // Reading takes bytes out of the buffer but not out of the history: `in_sequence` stays at
        // 30'000 while `unread` drops to 20'000.
        got = receive_counters(receiver.get());
        ASSERT_TRUE(got);
        EXPECT_EQ(got->in_sequence, data.size());
        EXPECT_EQ(got->unread, data.size() - buffer.size());
        closed = receiver.get();
    }
    // A closed socket tells nothing.
    EXPECT_FALSE(receive_counters(closed));
}

#endif

}  // namespace
}  // namespace site_assessment
