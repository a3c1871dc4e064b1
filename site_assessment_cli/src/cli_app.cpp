/*
 * Carries a command from its arguments to an exit status. run_cli answers help and version at
 * once, and otherwise lists servers or runs an assessment. An assessment tries the output folders,
 * calls the runner and reduces what came of it to a report or an error text; one of two reporting
 * functions then writes standard output and the files. A stop is kept apart from failures: it
 * passes through as AssessmentStopped and ends the command with no file written. An output that
 * could not be written outweighs the result of the checks.
 */
#include "cli_app.hpp"

#include <chrono>
#include <exception>
#include <optional>
#include <utility>

#include "cli_options.hpp"
#include "progress_display.hpp"
#include "server_list.hpp"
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
                                   const AssessmentRunner& runner) {
    // Without a terminal the runner gets an empty observer, so a log or pipe on the error stream
    // receives no progress text.
    if (!streams.err_is_terminal) {
        return runner(options.region, AssessmentProgress{}, options.run);
    }
    ProgressDisplay display(streams.err, streams.err_has_controls);
    try {
        AssessmentReport report = runner(options.region, display.observer(), options.run);
        display.finish();
        return report;
    } catch (...) {
        // The display is finished on this path too, before the caller prints its error. The bare
        // throw keeps the exception's type, by which outcome_of_run tells a stop from a failure.
        display.finish();
        throw;
    }
}

// A run's report, or why it has none.
struct RunOutcome {
    std::optional<AssessmentReport> report;
    // Has a meaning only while report is empty; assess looks at report alone to choose between the
    // two.
    std::string error;
};

// A stop escapes as AssessmentStopped.
RunOutcome outcome_of_run(const CliOptions& options, CliStreams streams,
                          const AssessmentRunner& runner) {
    // Handlers are tried from top to bottom, so the stop and the missing address family stand
    // before the general one, which could otherwise take them for plain failures.
    try {
        return {run_with_progress(options, streams, runner), {}};
    } catch (const AssessmentStopped&) {
        throw;
    } catch (const AddressFamilyUnavailable& error) {
        // The options were right; this computer lacks the family today, and the
        // metrics must not go on showing the last run that measured.
        return {std::nullopt, std::string("--ip ") +
                                  (options.run.ip == AddressFamily::ipv4 ? '4' : '6') + ": " +
                                  error.what()};
    } catch (const std::exception& error) {
        return {std::nullopt, "Assessment failed: " + report::printable(error.what())};
    } catch (...) {
        return {std::nullopt, "Assessment failed: "};
    }
}

// Each output's folder, before anything is measured: why the first that
// cannot be written cannot, or nothing.
std::optional<std::string> unwritable_output(const CliOptions& options) {
    for (const auto& path : {options.report_path, options.prometheus_path}) {
        try {
            // An output that was not asked for has no path and passes.
            if (path) {
                report::check_output_folder(*path);
            }
        } catch (const report::FileWriteError& error) {
            return std::string(error.what()) + "; nothing was measured";
        }
    }
    return std::nullopt;
}

// Writes each file the options name; every one is attempted, whatever became
// of the others. False when one could not be written, as err then says.
class OutputFiles {
  public:
    explicit OutputFiles(std::ostream& err) : err_(err) {}

    // content is a callable, run only when there is a path, so a document nobody asked for is not
    // built. Only FileWriteError is handled here; anything else that content throws goes on to the
    // caller.
    void write(const std::optional<std::string>& path, const auto& content) {
        if (!path) {
            return;
        }
        try {
            report::write_file_atomically(*path, content());
        } catch (const report::FileWriteError& error) {
            err_ << PROGRAM << ": " << error.what() << '\n';
            // Stays false once set: a later file that succeeds does not hide an earlier one that
            // failed.
            written_ = false;
        }
    }
    bool written() const { return written_; }

  private:
    std::ostream& err_;
    bool written_ = true;
};

bool printed(const std::string& text, CliStreams streams) {
    streams.out << text;
    // Without the flush the text could still sit in the buffer, and a full disk or closed pipe
    // would go unnoticed until after the status was decided.
    if (!streams.out.flush()) {
        streams.err << PROGRAM << ": could not write the report\n";
        return false;
    }
    return true;
}

int report_run(const CliOptions& options, CliStreams streams, const AssessmentReport& report,
               const report::ReportContext& context, double run_seconds) {
    // One view feeds the printed report, both files and the exit status, so they cannot disagree
    // about the run.
    const report::RunView view = report::run_view(report, context, run_seconds);
    const bool shown = printed(
        options.json ? report::report_json(view) + "\n" : report::report_text(view), streams);
    OutputFiles files(streams.err);
    files.write(options.report_path, [&] {
        return options.report_format == ReportFormat::json ? report::report_json(view) + "\n"
                                                           : report::report_html(view);
    });
    files.write(options.prometheus_path, [&] { return report::report_prometheus(view); });
    // The files were attempted even if printing failed. A lost output wins over the checks: a run
    // with a failed check and an unwritable report ends with 3, not 1.
    return shown && files.written() ? exit_status(view) : EXIT_RUN_FAILED;
}

// A run that has no results still gives a pipeline its one JSON document, and
// the metrics say that it failed, so that the last run's figures do not stand.
int report_failed_run(const CliOptions& options, CliStreams streams,
                      const report::ReportContext& context, double run_seconds,
                      const std::string& error) {
    streams.err << PROGRAM << ": " << error << '\n';
    if (options.json) {
        // The result is not looked at, because the status is already EXIT_RUN_FAILED.
        printed(report::failed_run_json(context, run_seconds, error) + "\n", streams);
    }
    // Only the metrics are written here; a --report file left by an earlier run stays as it was.
    OutputFiles files(streams.err);
    files.write(options.prometheus_path,
                [&] { return report::failed_run_prometheus(context, run_seconds); });
    return EXIT_RUN_FAILED;
}

int assess(const CliOptions& options, CliStreams streams, const AssessmentRunner& runner) {
    const auto started = std::chrono::steady_clock::now();
    RunOutcome outcome;
    if (const auto unwritable = unwritable_output(options)) {
        // A bad folder takes the same path as a failed run, so with --json there is still a
        // document, and the metrics file is still attempted when it was the report's folder that
        // failed.
        outcome.error = *unwritable;
    } else {
        try {
            outcome = outcome_of_run(options, streams, runner);
        } catch (const AssessmentStopped&) {
            // Stopped on purpose: nothing is written, not even the metrics.
            streams.err << PROGRAM << ": stopped\n";
            return EXIT_STOPPED;
        }
    }
    // Read before anything is rendered or written, so the run time leaves out the reporting. The
    // context's timestamp below is likewise that of the run's end, not its start.
    const std::chrono::duration<double> run_time = std::chrono::steady_clock::now() - started;
    report::ReportContext context = report::report_context(
        options.region, std::chrono::system_clock::now(), FrontEnd::command_line);
    context.options = options_asked(options);
    return outcome.report
               ? report_run(options, streams, *outcome.report, context, run_time.count())
               : report_failed_run(options, streams, context, run_time.count(), outcome.error);
}

int list_servers(const CliOptions& options, CliStreams streams, const ServerLister& lister) {
    try {
        // A list that was fetched but could not be printed counts as a failed run.
        return printed(server_list_text(lister(options.run)), streams) ? EXIT_ALL_PASSED
                                                                       : EXIT_RUN_FAILED;
    } catch (const AssessmentStopped&) {
        streams.err << PROGRAM << ": stopped\n";
        return EXIT_STOPPED;
    } catch (const std::exception& error) {
        streams.err << PROGRAM << ": could not list the speedtest.net servers: "
                    << report::printable(error.what()) << '\n';
        return EXIT_RUN_FAILED;
    }
}

// Help and version answer without a run.
int answer(std::string_view text, std::ostream& out) {
    out << text;
    return out.flush() ? EXIT_ALL_PASSED : EXIT_RUN_FAILED;
}

}  // namespace

// Gives only 0 or 1; report_run puts the status for lost outputs above it.
ExitStatus exit_status(const report::RunView& view) {
    return view.overall_pass ? EXIT_ALL_PASSED : EXIT_CHECK_FAILED;
}

int run_cli(std::span<const std::string_view> args, CliStreams streams,
            const AssessmentRunner& runner, std::stop_token stop,
            const ServerLister& list_servers_with) {
    CliOptions options;
    try {
        options = parse_arguments(args);
    } catch (const UsageError& error) {
        streams.err << PROGRAM << ": " << error.what() << "\nTry '" << PROGRAM << " --help'.\n";
        return EXIT_USAGE;
    }
    // The whole line has been parsed by now, so a wrong option beside --help is still a usage
    // error. Help wins over --version when both are given.
    if (options.help) {
        return answer(usage_text(), streams.out);
    }
    if (options.version) {
        return answer(std::string(PROGRAM) + ' ' + std::string(report::program_version()) + '\n',
                      streams.out);
    }
    // Parsing knows nothing of the token, so it is put in here, before either command hands
    // options.run to the engine.
    options.run.stop = std::move(stop);
    return options.list_servers ? list_servers(options, streams, list_servers_with)
                                : assess(options, streams, runner);
}

}  // namespace site_assessment::cli
