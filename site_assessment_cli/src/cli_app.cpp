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
                                   const AssessmentRunner& runner) {
    if (!streams.err_is_terminal) {
        return runner(options.region, AssessmentProgress{}, options.run);
    }
    ProgressDisplay display(streams.err);
    try {
        AssessmentReport report = runner(options.region, display.observer(), options.run);
        display.finish();
        return report;
    } catch (...) {
        display.finish();
        throw;
    }
}

// The run's report, or none when an error ended it, which is then told on err.
// A stop escapes as AssessmentStopped.
std::optional<AssessmentReport> report_of_run(const CliOptions& options, CliStreams streams,
                                              const AssessmentRunner& runner) {
    try {
        return run_with_progress(options, streams, runner);
    } catch (const AssessmentStopped&) {
        throw;
    } catch (const AddressFamilyUnavailable& error) {
        // The options were right; this computer lacks the family today, and the
        // metrics must not go on showing the last run that measured.
        streams.err << PROGRAM << ": --ip " << (options.run.ip == AddressFamily::ipv4 ? '4' : '6')
                    << ": " << error.what() << '\n';
    } catch (const std::exception& error) {
        streams.err << PROGRAM << ": Assessment failed: " << report::printable(error.what())
                    << '\n';
    } catch (...) {
        streams.err << PROGRAM << ": Assessment failed: \n";
    }
    return std::nullopt;
}

// Writes each file the options name; every one is attempted, whatever became
// of the others. False when one could not be written, as err then says.
class OutputFiles {
  public:
    explicit OutputFiles(std::ostream& err) : err_(err) {}

    void write(const std::optional<std::string>& path, const auto& content) {
        if (!path) {
            return;
        }
        try {
            report::write_file_atomically(*path, content());
        } catch (const report::FileWriteError& error) {
            err_ << PROGRAM << ": " << error.what() << '\n';
            written_ = false;
        }
    }
    bool written() const { return written_; }

  private:
    std::ostream& err_;
    bool written_ = true;
};

int report_run(const CliOptions& options, CliStreams streams, const AssessmentReport& report,
               const report::ReportContext& context, double run_seconds) {
    OutputFiles files(streams.err);
    const report::RunView view = report::run_view(report, context, run_seconds);
    streams.out << (options.json ? report::report_json(view) + "\n" : report::report_text(view));
    const bool printed = static_cast<bool>(streams.out.flush());
    if (!printed) {
        streams.err << PROGRAM << ": could not write the report\n";
    }
    files.write(options.report_path, [&] { return report::report_html(view); });
    files.write(options.prometheus_path, [&] { return report::report_prometheus(view); });
    return printed && files.written() ? exit_status(view) : EXIT_RUN_FAILED;
}

// The metrics say that this run failed, so that last run's figures do not stand.
int report_failed_run(const CliOptions& options, CliStreams streams,
                      const report::ReportContext& context, double run_seconds) {
    OutputFiles files(streams.err);
    files.write(options.prometheus_path,
                [&] { return report::failed_run_prometheus(context, run_seconds); });
    return EXIT_RUN_FAILED;
}

int assess(const CliOptions& options, CliStreams streams, const AssessmentRunner& runner) {
    const auto started = std::chrono::steady_clock::now();
    std::optional<AssessmentReport> report;
    try {
        report = report_of_run(options, streams, runner);
    } catch (const AssessmentStopped&) {
        // Stopped on purpose: nothing is written, not even the metrics.
        streams.err << PROGRAM << ": stopped\n";
        return EXIT_STOPPED;
    }
    const std::chrono::duration<double> run_time = std::chrono::steady_clock::now() - started;
    const report::ReportContext context =
        report::report_context(options.region, std::chrono::system_clock::now());
    return report ? report_run(options, streams, *report, context, run_time.count())
                  : report_failed_run(options, streams, context, run_time.count());
}

// Help and version answer without a run.
int answer(std::string_view text, std::ostream& out) {
    out << text;
    return out.flush() ? EXIT_ALL_PASSED : EXIT_RUN_FAILED;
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
        return answer(usage_text(), streams.out);
    }
    if (options.version) {
        return answer(std::string(PROGRAM) + ' ' + std::string(report::program_version()) + '\n',
                      streams.out);
    }
    options.run.stop = std::move(stop);
    return assess(options, streams, runner);
}

}  // namespace site_assessment::cli
