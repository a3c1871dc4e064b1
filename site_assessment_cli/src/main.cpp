#include <unistd.h>

#include <iostream>
#include <string_view>
#include <vector>

#include "cli_app.hpp"
#include "site_assessment_core/assessment.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const site_assessment::cli::CliStreams streams{std::cout, std::cerr,
                                                   isatty(STDERR_FILENO) == 1};
    return site_assessment::cli::run_cli(
        args, streams,
        [](const std::string& key, const site_assessment::AssessmentOptions& options,
           const site_assessment::AssessmentProgress& p) {
            return site_assessment::run_assessment(key, p, options);
        });
}
