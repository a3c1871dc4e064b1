#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>

AssessmentWorker::AssessmentWorker(QString server_key, AssessmentRunner runner)
    : server_key(std::move(server_key)),
      signal_carrier(new AssessmentSignals),
      runner(std::move(runner)) {}

void AssessmentWorker::run() {
    std::optional<site_assessment::AssessmentReport> report;
    QString failure;
    try {
        report = runner(server_key.toStdString());
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        // An error without a message still ends the run as a failure.
    }

    if (report) {
        emit signal_carrier->finished(*report);
    } else {
        emit signal_carrier->failed(failure);
    }
}
