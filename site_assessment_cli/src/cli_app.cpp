#include "cli_app.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "cli_options.hpp"
#include "progress_display.hpp"
#include "site_assessment_core/assessment.hpp"
#include "site_assessment_report/atomic_file.hpp"
#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_prometheus.hpp"
#include "site_assessment_report/report_text.hpp"
#include "site_assessment_report/terminal_text.hpp"

namespace site_assessment::cli {

namespace {

constexpr std::string_view PROGRAM = "site-assessment-cli";

AssessmentReport run_with_progress(const CliOptions& options, CliStreams streams,
                                   const AssessmentRunner& runner, std::stop_token stop) {
    const AssessmentOptions run_options{.network = options.network,
                                        .ip = options.ip,
                                        .stop = std::move(stop),
                                        .speedtest = options.speedtest,
                                        .speedtest_route = options.speedtest_route};
    if (!streams.err_is_terminal) {
        return runner(options.region, run_options, AssessmentProgress{});
    }
    ProgressDisplay display(streams.err, std::string(gateway_for_region(options.region)));
    try {
        AssessmentReport report = runner(options.region, run_options, display.observer());
        display.finish();
        return report;
    } catch (...) {
        display.finish();
        throw;
    }
}

}  // namespace

ExitStatus exit_status(const report::RunView& view) {
    return view.overall_pass ? EXIT_ALL_PASSED : EXIT_CHECK_FAILED;
}

int run_cli(std::span<const std::string_view> args, CliStreams streams,
            const AssessmentRunner& runner, std::stop_token stop) {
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
        streams.out << PROGRAM << ' ' << report::program_version() << '\n';
        return streams.out.flush() ? EXIT_ALL_PASSED : EXIT_RUN_FAILED;
    }

    const auto started = std::chrono::steady_clock::now();
    std::optional<AssessmentReport> report;
    try {
        report = run_with_progress(options, streams, runner, std::move(stop));
    } catch (const AssessmentStopped&) {
        // Stopped on purpose: nothing is written, not even the metrics.
        streams.err << PROGRAM << ": stopped\n";
        return EXIT_STOPPED;
    } catch (const AddressFamilyUnavailable& error) {
        // The options were right; this computer lacks the family today, and the
        // metrics must not go on showing the last run that measured.
        streams.err << PROGRAM << ": --ip " << (options.ip == AddressFamily::ipv4 ? '4' : '6')
                    << ": " << error.what() << '\n';
    } catch (const std::exception& error) {
        streams.err << PROGRAM << ": Assessment failed: " << report::printable(error.what())
                    << '\n';
    } catch (...) {
        streams.err << PROGRAM << ": Assessment failed: \n";
    }
    const std::chrono::duration<double> run_time = std::chrono::steady_clock::now() - started;
    const report::ReportContext context = report::report_context(
        options.region, std::chrono::system_clock::now(), FrontEnd::command_line);

    bool written = true;
    // Every file is attempted, whatever became of the others.
    const auto write_file = [&](const std::optional<std::string>& path, const auto& content) {
        if (!path) {
            return;
        }
        try {
            report::write_file_atomically(*path, content());
        } catch (const report::FileWriteError& error) {
            streams.err << PROGRAM << ": " << error.what() << '\n';
            written = false;
        }
    };
    if (!report) {
        // The metrics say that this run failed, so that last run's figures do not stand.
        write_file(options.prometheus_path,
                   [&] { return report::failed_run_prometheus(context, run_time.count()); });
        return EXIT_RUN_FAILED;
    }

    const report::RunView view = report::run_view(*report, context, run_time.count());
    streams.out << (options.json ? report::report_json(view) + "\n" : report::report_text(view));
    if (!streams.out.flush()) {
        streams.err << PROGRAM << ": could not write the report\n";
        written = false;
    }
    write_file(options.report_path, [&] { return report::report_html(view); });
    write_file(options.prometheus_path, [&] { return report::report_prometheus(view); });
    return written ? exit_status(view) : EXIT_RUN_FAILED;
}

}  // namespace site_assessment::cli
