#include "cli_app.hpp"

#include <exception>

#include "cli_options.hpp"
#include "progress_display.hpp"
#include "report_json.hpp"
#include "report_text.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/presentation.hpp"
#include "terminal_text.hpp"

namespace site_assessment::cli {

namespace {

constexpr std::string_view PROGRAM = "site-assessment-cli";

AssessmentReport run_with_progress(const CliOptions& options, CliStreams streams,
                                   const AssessmentRunner& runner) {
    if (!streams.err_is_terminal) {
        return runner(options.region, options.network, AssessmentProgress{});
    }
    ProgressDisplay display(streams.err, std::string(gateway_for_region(options.region)));
    try {
        AssessmentReport report = runner(options.region, options.network, display.observer());
        display.finish();
        return report;
    } catch (...) {
        display.finish();
        throw;
    }
}

}  // namespace

ExitStatus exit_status(const AssessmentReport& report) {
    return overall_pass(report) ? EXIT_ALL_PASSED : EXIT_CHECK_FAILED;
}

int run_cli(std::span<const std::string_view> args, CliStreams streams,
            const AssessmentRunner& runner) {
    CliOptions options;
    try {
        options = parse_arguments(args);
    } catch (const UsageError& error) {
        streams.err << PROGRAM << ": " << error.what() << "\nTry '" << PROGRAM << " --help'.\n";
        return EXIT_USAGE;
    }
    if (options.help) {
        streams.out << usage_text();
        return streams.out.flush() ? EXIT_ALL_PASSED : EXIT_RUN_FAILED;
    }
    if (options.version) {
        streams.out << PROGRAM << ' ' << SITE_ASSESSMENT_VERSION << '\n';
        return streams.out.flush() ? EXIT_ALL_PASSED : EXIT_RUN_FAILED;
    }

    AssessmentReport report;
    try {
        report = run_with_progress(options, streams, runner);
    } catch (const std::exception& error) {
        streams.err << PROGRAM << ": Assessment failed: " << printable(error.what()) << '\n';
        return EXIT_RUN_FAILED;
    } catch (...) {
        streams.err << PROGRAM << ": Assessment failed: \n";
        return EXIT_RUN_FAILED;
    }

    streams.out << (options.json ? report_json(report, options.region) + "\n"
                                 : report_text(report, options.region));
    if (!streams.out.flush()) {
        streams.err << PROGRAM << ": could not write the report\n";
        return EXIT_RUN_FAILED;
    }
    return exit_status(report);
}

}  // namespace site_assessment::cli
