/*
 * Receives SIGINT and SIGTERM on an ordinary thread and turns the first into a stop request. The
 * constructor blocks the signals, opens the two descriptors and then starts the watcher, which
 * sleeps in poll on both. The destructor wakes it through the eventfd and joins it before closing
 * them. The signal's number is shared through an atomic, from which exit_status derives the
 * process status.
 */
#include "signal_stop.hpp"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "site_assessment_report/atomic_file.hpp"

namespace site_assessment::cli {

namespace {

constexpr int SHELL_SIGNAL_BASE = 128;

int checked(int result, const char* what) {
    if (result < 0) {
        throw std::system_error(errno, std::generic_category(), what);
    }
    return result;
}

}  // namespace

SignalStop::SignalStop() {
    sigemptyset(&signals_);
    sigaddset(&signals_, SIGINT);
    sigaddset(&signals_, SIGTERM);
    // An unblocked signal would take its default action and end the process instead of waiting for
    // the signalfd. This call returns its error number and does not set errno, so checked() does
    // not fit.
    const int blocked = pthread_sigmask(SIG_BLOCK, &signals_, nullptr);
    if (blocked != 0) {
        throw std::system_error(blocked, std::generic_category(),
                                "cannot block SIGINT and SIGTERM");
    }
    signal_fd_ = checked(signalfd(-1, &signals_, SFD_CLOEXEC), "cannot watch SIGINT and SIGTERM");
    wake_fd_ = checked(eventfd(0, EFD_CLOEXEC), "cannot make the signal watcher's wake-up");
    // Started last, because the watcher uses both descriptors from its first step.
    watcher_ = std::thread([this] { watch(); });
}

SignalStop::~SignalStop() {
    const std::uint64_t one = 1;
    if (::write(wake_fd_, &one, sizeof one) == static_cast<ssize_t>(sizeof one)) {
        watcher_.join();
    } else {
        watcher_.detach();  // cannot happen with an eventfd; never block the exit on it
    }
    ::close(signal_fd_);
    ::close(wake_fd_);
}

int SignalStop::exit_status() const {
    const int number = signal_number_.load();
    // SIGINT is 2 and gives 130; SIGTERM is 15 and gives 143.
    return number == 0 ? 0 : SHELL_SIGNAL_BASE + number;
}

void SignalStop::watch() {
    std::array<pollfd, 2> watched{{{signal_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}}};
    for (;;) {
        if (::poll(watched.data(), watched.size(), -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;  // no more signals are seen; they stay blocked and pending
        }
        // The wake-up is looked at first, so a signal that arrives together with it is left
        // unread.
        if (watched[1].revents != 0) {
            return;
        }
        signalfd_siginfo info{};
        if (::read(signal_fd_, &info, sizeof info) != static_cast<ssize_t>(sizeof info)) {
            continue;
        }
        const int number = static_cast<int>(info.ssi_signo);
        int none = 0;
        // The exchange succeeds only while the number is still 0, so the first signal is kept. It
        // is stored before request_stop, so whoever sees the stop also finds a nonzero
        // exit_status. A second signal ends the process with its own number: SIGINT, then SIGTERM
        // gives 143.
        if (!signal_number_.compare_exchange_strong(none, number)) {
            // Asked twice: whatever still runs, the person wants out now,
            // without a half-written file left behind.
            report::remove_unfinished_temporary_files();
            std::_Exit(SHELL_SIGNAL_BASE + number);
        }
        source_.request_stop();
    }
}

}  // namespace site_assessment::cli
