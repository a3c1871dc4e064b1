#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "thread_handover.hpp"

using site_assessment::AssessmentProgress;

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

AssessmentWorker::AssessmentWorker(QString server_key, AssessmentRunner runner,
                                   std::stop_token stop)
    : server_key(std::move(server_key)),
      signal_carrier(new AssessmentSignals),
      runner(std::move(runner)),
      stop(std::move(stop)) {}

void AssessmentWorker::run() {
    thread_handover::acquire(this);
    std::optional<site_assessment::AssessmentReport> report;
    QString failure;
    try {
        report = runner(server_key.toStdString(), progress_signals(), stop);
    } catch (const site_assessment::AssessmentStopped&) {
        return;  // the window has already shown the stop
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
    return [carrier](const site_assessment::ProgressEvent& event) {
        deliver(carrier, &AssessmentSignals::progress, event);
    };
}
