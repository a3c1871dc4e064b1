#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <system_error>

#include "cli_app.hpp"
#include "console_stop.hpp"
#include "site_assessment_report/atomic_file.hpp"

namespace site_assessment::cli {

namespace {

// The handler runs on a thread the system starts for each event.
std::atomic<std::stop_source*> asked{nullptr};

BOOL WINAPI on_console_event(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) {
        return FALSE;  // closing the window or logging off ends the process as usual
    }
    std::stop_source* source = asked.load();
    if (source == nullptr) {
        return FALSE;
    }
    if (source->stop_requested()) {
        // Asked twice: whatever still runs, the person wants out now,
        // without a half-written file left behind.
        report::remove_unfinished_temporary_files();
        std::_Exit(EXIT_STOPPED);
    }
    source->request_stop();
    return TRUE;
}

}  // namespace

ConsoleStop::ConsoleStop() {
    asked.store(&source_);
    if (!SetConsoleCtrlHandler(on_console_event, TRUE)) {
        asked.store(nullptr);
        throw std::system_error(static_cast<int>(GetLastError()), std::system_category(),
                                "cannot watch Ctrl-C");
    }
}

ConsoleStop::~ConsoleStop() {
    SetConsoleCtrlHandler(on_console_event, FALSE);
    asked.store(nullptr);
}

}  // namespace site_assessment::cli
