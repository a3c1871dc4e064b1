/*
 * Runs the assessment on a pool worker and forwards its signals while that run is current. start()
 * and stop() both advance the run number; connect_current() stores the number each connection was
 * made under, and the two are compared on delivery. view_of() uses the region and start time that
 * start() last stored.
 */
#include "run_controller.hpp"

#include <QThreadPool>
#include <utility>

#include "assessment_worker.hpp"
#include "thread_handover.hpp"

RunController::RunController(site_assessment::AssessmentRunner runner, QThreadPool* pool)
    : runner(std::move(runner)), pool(pool) {}

RunController::~RunController() { run_stop.request_stop(); }

void RunController::start(const QString& run_region) {
    run_stop.request_stop();
    ++current_run;
    // Once asked to stop, a source stays stopped, so reusing it would give the new worker a token
    // that is already stopped.
    run_stop = std::stop_source();
    region = run_region;
    started = std::chrono::steady_clock::now();
    is_running = true;
    auto* worker = new AssessmentWorker(region, runner, run_stop.get_token());
    const AssessmentSignals* carrier = worker->signal_carrier.get();
    connect_current(carrier, &AssessmentSignals::progress,
                    [this](const site_assessment::ProgressEvent& event) { emit progress(event); });
    connect_current(carrier, &AssessmentSignals::finished,
                    [this](const site_assessment::AssessmentReport& report) {
                        // Cleared first, so a slot that calls start() does not have its new run
                        // marked as ended.
                        is_running = false;
                        emit finished(report);
                    });
    connect_current(carrier, &AssessmentSignals::failed, [this](const QString& message) {
        is_running = false;
        emit failed(message);
    });
    thread_handover::release(worker);
    pool->start(worker);
}

void RunController::stop() {
    run_stop.request_stop();
    ++current_run;
    is_running = false;
}

template <typename Signal, typename Handler>
void RunController::connect_current(const AssessmentSignals* carrier, Signal signal,
                                    Handler handler) {
    // Queued delivery can come after start() or stop(), so the number is checked then: a signal
    // connected in run 1 is dropped once current_run is 2.
    connect(
        carrier, signal, this,
        [this, run = current_run, handler](const auto&... arguments) {
            thread_handover::acquire(&thread_handover::signal_delivery);
            if (run == current_run) {
                handler(arguments...);
            }
        },
        Qt::QueuedConnection);
}

site_assessment::report::RunView RunController::view_of(
    const site_assessment::AssessmentReport& report) const {
    // Counts up to this call, not to the worker's end, so a later call gives a longer run.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return site_assessment::report::run_view(
        report,
        site_assessment::report::report_context(region.toStdString(),
                                                std::chrono::system_clock::now(),
                                                site_assessment::FrontEnd::window),
        seconds);
}
