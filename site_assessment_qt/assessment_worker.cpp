#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "site_assessment_report/inert_text.hpp"
#include "thread_handover.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::SpeedtestPhase;
using site_assessment::TestResult;
using site_assessment::report::inert_text;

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

std::vector<TestResult> inert_results(std::vector<TestResult> results) {
    for (TestResult& result : results) {
        result = site_assessment::report::inert_test_result(std::move(result));
    }
    return results;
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
        failure = QString::fromStdString(inert_text(error.what()));
    } catch (...) {
        // An error without a message still ends the run as a failure.
    }

    if (report) {
        deliver(signal_carrier.get(), &AssessmentSignals::finished,
                site_assessment::report::inert_report(*report));
    } else {
        deliver(signal_carrier.get(), &AssessmentSignals::failed, failure);
    }
}

// The runner calls these on this thread, so the window sees the progress in
// the order the engine reports it, and all of it before the outcome. Text from
// outside is made inert here, where it enters the window.
AssessmentProgress AssessmentWorker::progress_signals() const {
    AssessmentSignals* carrier = signal_carrier.get();
    AssessmentProgress progress;
    progress.udp_suite_finished = [carrier](bool ok, const std::vector<TestResult>& results) {
        deliver(carrier, &AssessmentSignals::udp_suite_finished, ok, inert_results(results));
    };
    progress.tcp_suite_finished = [carrier](bool ok, const std::vector<TestResult>& results) {
        deliver(carrier, &AssessmentSignals::tcp_suite_finished, ok, inert_results(results));
    };
    progress.dns_test_finished = [carrier](const TestResult& result) {
        deliver(carrier, &AssessmentSignals::dns_test_finished,
                site_assessment::report::inert_test_result(result));
    };
    progress.speedtest_progress = [carrier](SpeedtestPhase phase, double mbps) {
        deliver(carrier, &AssessmentSignals::speedtest_progress, phase, mbps);
    };
    progress.speedtest_network = [carrier](const std::string& network) {
        deliver(carrier, &AssessmentSignals::speedtest_network, QString::fromStdString(network));
    };
    progress.speedtest_network_failed = [carrier](const std::string& network,
                                                  const std::string& summary) {
        deliver(carrier, &AssessmentSignals::speedtest_network_failed,
                QString::fromStdString(network), QString::fromStdString(inert_text(summary)));
    };
    progress.server_chosen = [carrier](const site_assessment::SpeedResults& so_far) {
        deliver(carrier, &AssessmentSignals::server_chosen,
                site_assessment::report::inert_speed_results(so_far));
    };
    progress.throughput_sample = [carrier](SpeedtestPhase phase,
                                           const site_assessment::ThroughputSample& sample) {
        deliver(carrier, &AssessmentSignals::throughput_sample, phase, sample);
    };
    return progress;
}
