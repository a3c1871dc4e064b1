#include "exit_without_waiting.hpp"

#include <QThreadPool>
#include <cstdio>
#include <cstdlib>

int exit_without_waiting_for_runs(int status) {
    if (QThreadPool::globalInstance()->activeThreadCount() == 0) {
        return status;
    }
    // The engine writes no files and holds only sockets, which the kernel closes.
    std::fflush(nullptr);
    std::_Exit(status);
}
