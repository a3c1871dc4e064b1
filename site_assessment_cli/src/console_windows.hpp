#pragma once

#include <cstddef>

namespace site_assessment::cli {

// UTF-8 output, and escape sequences for the live progress line where
// standard error is a console. True when it is one.
bool prepare_console();

// How many processes share this console (1: Explorer made it for us).
std::size_t console_process_count();

// A click in the window would select text and freeze the output, and with
// it the run, until the next key.
void turn_quick_edit_off();

void wait_for_key();

}  // namespace site_assessment::cli
