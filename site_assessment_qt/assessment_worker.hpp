#pragma once

#include <QObject>
#include <QRunnable>
#include <QString>
#include <memory>
#include <stop_token>

#include "assessment_signals.hpp"
#include "site_assessment_core/assessment_runner.hpp"

// Deletes a QObject from its own thread's event loop, whichever thread lets go of it.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

// One run on the global pool: calls the runner with the region key and the
// run's stop token, passes on its progress as it comes, and emits exactly one
// of finished and failed, or neither when the run was stopped. Touches no widget.
class AssessmentWorker : public QRunnable {
  public:
    AssessmentWorker(QString server_key, site_assessment::AssessmentRunner runner,
                     std::stop_token stop = {});

    void run() override;

    const QString server_key;
    // Made on the GUI thread, so it lives there. The pool deletes the worker on
    // its own thread right after run(); the carrier's deletion is then posted
    // behind the queued signals, which are therefore delivered first.
    // (Not named "signals": Qt reserves that word.)
    const std::unique_ptr<AssessmentSignals, DeleteLater> signal_carrier;

  private:
    site_assessment::AssessmentProgress progress_signals() const;

    const site_assessment::AssessmentRunner runner;
    const std::stop_token stop;
};
