/*
 * Starts the program on Windows and chooses between the guided run for a double-click and the
 * command line, giving both the same runner and stop token.
 */
#include <iostream>
#include <string_view>
#include <vector>

#include "cli_app.hpp"
#include "console_stop.hpp"
#include "console_windows.hpp"
#include "double_click.hpp"
#include "double_click_run.hpp"
#include "site_assessment_core/assessment_runner.hpp"

int main(int argc, char** argv) {
    using namespace site_assessment;
    // Lives until main returns, so Ctrl-C is still watched while a double-click run waits for its
    // key.
    const cli::ConsoleStop stops;
    const bool error_is_console = cli::prepare_console();
    // The manifest's UTF-8 code page makes argv UTF-8.
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const AssessmentRunner runner;
    if (cli::is_double_click_start(args.size(), cli::console_process_count())) {
        return cli::run_double_click(runner, stops.token());
    }
    return cli::run_cli(args, cli::CliStreams{std::cout, std::cerr, error_is_console}, runner,
                        stops.token());
}
