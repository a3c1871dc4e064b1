#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>

#include "thread_handover.hpp"

AssessmentWorker::AssessmentWorker(QString server_key, AssessmentRunner runner)
    : server_key(std::move(server_key)),
      signal_carrier(new AssessmentSignals),
      runner(std::move(runner)) {}

void AssessmentWorker::run() {
    thread_handover::acquire(this);
    std::optional<site_assessment::AssessmentReport> report;
    QString failure;
    try {
        report = runner(server_key.toStdString());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // An error without a message still ends the run as a failure.
    }

    thread_handover::release(&thread_handover::outcome_delivery);
    if (report) {
        emit signal_carrier->finished(*report);
    } else {
        emit signal_carrier->failed(failure);
    }
}
