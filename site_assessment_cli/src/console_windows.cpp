/*
 * Prepares the Windows console for the run and reports what kind of console it is. The functions
 * call the console API directly and keep no state of their own; what they change stays set on the
 * console.
 */
#include "console_windows.hpp"

#include <conio.h>
#include <windows.h>

#include <array>

namespace site_assessment::cli {

bool prepare_console() {
    SetConsoleOutputCP(CP_UTF8);
    bool error_is_console = false;
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        const HANDLE handle = GetStdHandle(which);
        DWORD mode = 0;
        // GetConsoleMode fails for a file or a pipe, so redirected output is skipped and its mode
        // is left alone.
        if (handle == nullptr || handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode)) {
            continue;
        }
        SetConsoleMode(handle, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        error_is_console = error_is_console || which == STD_ERROR_HANDLE;
    }
    return error_is_console;
}

std::size_t console_process_count() {
    std::array<DWORD, 4> processes{};
    // When more than four processes share the console, the call still returns their full number,
    // so the array's size does not cap the answer.
    return GetConsoleProcessList(processes.data(), static_cast<DWORD>(processes.size()));
}

void turn_quick_edit_off() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (GetConsoleMode(input, &mode)) {
        // Windows heeds the cleared quick-edit bit only when ENABLE_EXTENDED_FLAGS is set with it.
        SetConsoleMode(
            input, (mode & ~static_cast<DWORD>(ENABLE_QUICK_EDIT_MODE)) | ENABLE_EXTENDED_FLAGS);
    }
}

void wait_for_key() { _getwch(); }

}  // namespace site_assessment::cli
