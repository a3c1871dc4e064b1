#pragma once

#include <QObject>
#include <QString>
#include <chrono>
#include <cstdint>
#include <stop_token>

#include "site_assessment_core/assessment_runner.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_report/run_view.hpp"

class QThreadPool;

// The window's current run: its number, its stop source and its worker on the
// pool. Only the current run is heard: a stopped run's late signals carry an
// old number and are dropped.
class RunController : public QObject {
    Q_OBJECT

  public:
    RunController(site_assessment::AssessmentRunner runner, QThreadPool* pool);
    // A run still going is told to stop; the process does not wait for it.
    ~RunController() override;

    // Starts a run in region; any run before it is no longer heard.
    void start(const QString& region);
    // Stops the current run: nothing it sends afterwards arrives.
    void stop();
    bool running() const { return is_running; }
    // The view of the run's finished report: where, when and how long it ran.
    site_assessment::report::RunView view_of(const site_assessment::AssessmentReport& report) const;

  signals:
    // Each event of the current run, before its outcome, on the GUI thread.
    void progress(const site_assessment::ProgressEvent& event);
    // Exactly one of these ends a run that was not stopped.
    void finished(const site_assessment::AssessmentReport& report);
    void failed(const QString& message);

  private:
    template <typename Signal, typename Handler>
    void connect_current(const class AssessmentSignals* carrier, Signal signal, Handler handler);

    const site_assessment::AssessmentRunner runner;
    QThreadPool* const pool;
    std::uint64_t current_run = 0;
    std::stop_source run_stop;
    QString region;
    std::chrono::steady_clock::time_point started;
    bool is_running = false;
};
