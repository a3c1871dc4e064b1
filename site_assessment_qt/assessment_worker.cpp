#include "assessment_worker.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "site_assessment_report/inert_text.hpp"
#include "thread_handover.hpp"

using site_assessment::AssessmentProgress;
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

// The events that carry text from outside, with that text inert.
site_assessment::ProgressEvent inert_event(site_assessment::ProgressEvent event) {
    using namespace site_assessment;
    if (auto* udp = std::get_if<UdpSuiteFinished>(&event)) {
        udp->results = inert_results(std::move(udp->results));
    } else if (auto* tcp = std::get_if<TcpSuiteFinished>(&event)) {
        tcp->results = inert_results(std::move(tcp->results));
    } else if (auto* dns = std::get_if<DnsTestFinished>(&event)) {
        dns->result = report::inert_test_result(std::move(dns->result));
    } else if (auto* failed = std::get_if<SpeedtestNetworkFailed>(&event)) {
        failed->summary = inert_text(failed->summary);
    } else if (auto* chosen = std::get_if<ServerChosen>(&event)) {
        chosen->so_far = report::inert_speed_results(std::move(chosen->so_far));
    }
    return event;
}

}  // namespace

AssessmentWorker::AssessmentWorker(QString server_key, site_assessment::AssessmentRunner runner,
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
        site_assessment::AssessmentOptions options;
        options.stop = stop;
        report = runner(server_key.toStdString(), progress_signals(), options);
    } catch (const site_assessment::AssessmentStopped&) {
        return;  // the window has already shown the stop
    } catch (const std::exception& error) {
        failure = QString::fromStdString(inert_text(error.what()));
    } catch (...) {
        // An error without a message still ends the run as a failure.
    }

    if (report) {
        // The window's view of it makes its outside text inert.
        deliver(signal_carrier.get(), &AssessmentSignals::finished, *report);
    } else {
        deliver(signal_carrier.get(), &AssessmentSignals::failed, failure);
    }
}

// The runner calls these on this thread, so the window sees the progress in
// the order the engine reports it, and all of it before the outcome. Text from
// outside is made inert here, where it enters the window.
AssessmentProgress AssessmentWorker::progress_signals() const {
    AssessmentSignals* carrier = signal_carrier.get();
    return [carrier](const site_assessment::ProgressEvent& event) {
        deliver(carrier, &AssessmentSignals::progress, inert_event(event));
    };
}
