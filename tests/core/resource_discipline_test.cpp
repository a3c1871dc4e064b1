// Many tests in a row must leave no descriptor and no memory behind: the
// process's open descriptors and heap are measured before and after 200 rounds
// of a UDP, a TCP and a DNS test against loopback peers and a loopback
// resolver, all inside a network namespace of the test's own.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "child_process.hpp"
#include "fake_dns.hpp"
#include "fake_peers.hpp"
#include "network_namespace.hpp"
#include "private_hosts.hpp"
#include "site_assessment_core/openvpn_probe.hpp"
#include "site_assessment_core/reachability.hpp"

namespace site_assessment {
namespace {

using testing::Bytes;

constexpr int ROUNDS = 200;
constexpr int WARM_UP_ROUNDS = 10;
const std::string PEER_NAME = "peers.resources.test";

std::size_t open_descriptors() {
    std::size_t count = 0;
    DIR* directory = ::opendir("/proc/self/fd");
    while (const dirent* entry = ::readdir(directory)) {
        count += entry->d_name[0] != '.';
    }
    ::closedir(directory);
    return count - 1;  // the directory's own descriptor
}

std::size_t heap_in_use() { return ::mallinfo2().uordblks; }

std::size_t resident_kib() {
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0;
    std::size_t resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)) / 1024;
}

struct Usage {
    std::size_t descriptors;
    std::size_t heap;
    std::size_t resident_kib;
};

Usage usage() { return {open_descriptors(), heap_in_use(), resident_kib()}; }

// The peers and the resolver live in a child process, so that their own
// descriptors and bookkeeping stay out of the figures.
class PeerProcess {
  public:
    PeerProcess() {
        int ports[2];
        if (::pipe2(ports, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe");
        }
        pid_ = testing::fork_without_threads();
        if (pid_ == 0) {
            ::close(ports[0]);
            serve(ports[1]);
        }
        ::close(ports[1]);
        int received[2] = {0, 0};
        const bool ready = pid_ > 0 && ::read(ports[0], received, sizeof received) ==
                                           static_cast<ssize_t>(sizeof received);
        ::close(ports[0]);
        if (!ready) {
            stop();
            throw std::runtime_error("peer process did not start");
        }
        udp_port = received[0];
        tcp_port = received[1];
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    ~PeerProcess() { stop(); }

    int udp_port = 0;
    int tcp_port = 0;

  private:
    [[noreturn]] static void serve(int report) {
        Bytes reset(14, 0);
        reset[0] = 0x40;
        testing::UdpResponder resolver(
            "127.0.0.1",
            [](const Bytes& query) {
                return testing::dns_answer(query, {127, 0, 0, 1});
            },
            53);
        testing::UdpResponder udp_peer("127.0.0.1", [&](const Bytes&) { return reset; });
        testing::TcpPeer tcp_peer("127.0.0.1", testing::TcpBehaviour::answer,
                                  wrap_openvpn_tcp_packet(reset));
        const int ports[2] = {udp_peer.port(), tcp_peer.port()};
        (void)!::write(report, ports, sizeof ports);
        for (;;) {
            ::pause();  // until the test kills us
        }
    }

    void stop() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

    pid_t pid_ = -1;
};

TEST(ResourceDiscipline, RepeatedTestsLeaveDescriptorsAndMemoryFlat) {
    const std::string why = testing::enter_network_namespace(true);
    if (!why.empty()) {
        GTEST_SKIP() << why;
    }
    // Names go through DNS to our own resolver, so every test also exercises
    // the system resolver's sockets.
    ASSERT_TRUE(
        testing::use_private_resolver("nameserver 127.0.0.1\n"
                                      "options timeout:1 attempts:1\n"));
    const PeerProcess peers;

    const auto round = [&] {
        EXPECT_EQ(run_udp_test(PEER_NAME, peers.udp_port).status, "reachable");
        EXPECT_EQ(run_tcp_test(PEER_NAME, peers.tcp_port).status, "reachable");
        EXPECT_EQ(run_dns_test(PEER_NAME).status, "resolved");
    };
    for (int i = 0; i < WARM_UP_ROUNDS; ++i) {
        round();
    }
    const Usage before = usage();
    for (int i = 0; i < ROUNDS && !HasFailure(); ++i) {
        round();
    }
    const Usage after = usage();

    std::cout << "after " << ROUNDS << " rounds of UDP, TCP and DNS tests: descriptors "
              << before.descriptors << " -> " << after.descriptors << ", heap in use "
              << before.heap << " -> " << after.heap << " bytes, resident " << before.resident_kib
              << " -> " << after.resident_kib << " KiB\n";
    RecordProperty("descriptors_before", static_cast<int>(before.descriptors));
    RecordProperty("descriptors_after", static_cast<int>(after.descriptors));
    RecordProperty("heap_before", static_cast<int>(before.heap));
    RecordProperty("heap_after", static_cast<int>(after.heap));

    EXPECT_EQ(after.descriptors, before.descriptors);
    // A leak of even one small allocation per test would add up to tens of KiB.
    // (Under a sanitizer the allocator reports nothing; its leak check stands in.)
    EXPECT_LE(after.heap, before.heap + 4096);
}

}  // namespace
}  // namespace site_assessment
