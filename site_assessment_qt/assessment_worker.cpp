#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "thread_handover.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::SpeedtestPhase;
using site_assessment::TestResult;

namespace {

// Emitted on the pool thread, delivered queued on the GUI thread; each
// emission is queued behind the ones before it. Qt copies the arguments inside
// emit, after the release; tests/tsan-suppressions.txt covers those copies.
template <typename... Parameters, typename... Arguments>
void deliver(AssessmentSignals* carrier, void (AssessmentSignals::*signal)(Parameters...),
             const Arguments&... arguments) {
    thread_handover::release(&thread_handover::signal_delivery);
    emit(carrier->*signal)(arguments...);
}

}  // namespace

AssessmentWorker::AssessmentWorker(QString server_key, AssessmentRunner runner)
    : server_key(std::move(server_key)),
      signal_carrier(new AssessmentSignals),
      runner(std::move(runner)) {}

void AssessmentWorker::run() {
    thread_handover::acquire(this);
    std::optional<site_assessment::AssessmentReport> report;
    QString failure;
    try {
        report = runner(server_key.toStdString(), progress_signals());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // An error without a message still ends the run as a failure.
    }

    if (report) {
        deliver(signal_carrier.get(), &AssessmentSignals::finished, *report);
    } else {
        deliver(signal_carrier.get(), &AssessmentSignals::failed, failure);
    }
}

// The runner calls these on this thread, so the window sees the progress in
// the order the engine reports it, and all of it before the outcome.
AssessmentProgress AssessmentWorker::progress_signals() const {
    AssessmentSignals* carrier = signal_carrier.get();
    AssessmentProgress progress;
    progress.udp_suite_finished = [carrier](bool ok, const std::vector<TestResult>& results) {
        deliver(carrier, &AssessmentSignals::udp_suite_finished, ok, results);
    };
    progress.tcp_suite_finished = [carrier](bool ok, const std::vector<TestResult>& results) {
        deliver(carrier, &AssessmentSignals::tcp_suite_finished, ok, results);
    };
    progress.dns_test_finished = [carrier](const TestResult& result) {
        deliver(carrier, &AssessmentSignals::dns_test_finished, result);
    };
    progress.speedtest_progress = [carrier](SpeedtestPhase phase, double mbps) {
        deliver(carrier, &AssessmentSignals::speedtest_progress, phase, mbps);
    };
    return progress;
}
