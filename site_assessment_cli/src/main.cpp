#include <unistd.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "cli_app.hpp"
#include "signal_stop.hpp"
#include "site_assessment_core/assessment_runner.hpp"

int main(int argc, char** argv) {
#ifdef __GLIBC__
    // One thread does the work; the others (signal watcher, name lookups) hardly
    // allocate. glibc would give each of them an arena of its own that keeps
    // its pages after the lookup ends: more memory than the lock it saves.
    mallopt(M_ARENA_MAX, 1);
#endif
    // First, before any thread: the threads made later inherit its signal mask.
    const site_assessment::cli::SignalStop signals;
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const char* terminal = std::getenv("TERM");
    const site_assessment::cli::CliStreams streams{
        std::cout, std::cerr, isatty(STDERR_FILENO) == 1,
        terminal == nullptr || std::string_view(terminal) != "dumb"};
    const int status = site_assessment::cli::run_cli(
        args, streams, site_assessment::AssessmentRunner{}, signals.token());
    if (status == site_assessment::cli::EXIT_STOPPED && signals.exit_status() != 0) {
        return signals.exit_status();
    }
    return status;
}
