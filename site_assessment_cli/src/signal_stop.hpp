#pragma once

#include <signal.h>

#include <atomic>
#include <stop_token>
#include <thread>

namespace site_assessment::cli {

// Turns SIGINT and SIGTERM into a stop request. Made first in main, before any
// other thread: it blocks both signals in the calling thread, whose threads
// inherit the mask, and a watcher thread reads them from a signalfd, so no
// code runs in a signal handler. A second signal, after the first asked for a
// stop, ends the process at once, after removing the temporary files of
// writes in progress.
class SignalStop {
  public:
    SignalStop();
    ~SignalStop();
    SignalStop(const SignalStop&) = delete;
    SignalStop& operator=(const SignalStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }
    // 128 plus the number of the signal that asked for the stop, as shells
    // report a process that a signal ended; 0 before any signal.
    int exit_status() const;

  private:
    void watch();

    sigset_t signals_{};
    int signal_fd_ = -1;
    int wake_fd_ = -1;  // written once by the destructor to end the watcher
    std::stop_source source_;
    std::atomic<int> signal_number_{0};
    std::thread watcher_;
};

}  // namespace site_assessment::cli
