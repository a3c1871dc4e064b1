#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

// Copied into the queued events that carry the signals to the GUI thread.
Q_DECLARE_METATYPE(site_assessment::AssessmentReport)
Q_DECLARE_METATYPE(site_assessment::TestResult)
Q_DECLARE_METATYPE(site_assessment::SpeedtestPhase)
Q_DECLARE_METATYPE(site_assessment::SpeedResults)
Q_DECLARE_METATYPE(site_assessment::ThroughputSample)

// Carries a run's progress and then its outcome from the pool thread to the window.
class AssessmentSignals : public QObject {
    Q_OBJECT

public:
    AssessmentSignals();

signals:
    // Each as soon as the engine reports it, all before the outcome.
    void udp_suite_finished(bool udp_ok,
                            const std::vector<site_assessment::TestResult>& udp_results);
    void tcp_suite_finished(bool tcp_ok,
                            const std::vector<site_assessment::TestResult>& tcp_results);
    void dns_test_finished(const site_assessment::TestResult& dns_result);
    void speedtest_progress(site_assessment::SpeedtestPhase phase, double mbps);
    void speedtest_network(const QString& network);
    void speedtest_network_failed(const QString& network, const QString& summary);
    void server_chosen(const site_assessment::SpeedResults& so_far);
    void throughput_sample(site_assessment::SpeedtestPhase phase,
                           const site_assessment::ThroughputSample& sample);

    // Exactly one of these ends a run that was not stopped; a stopped run emits neither.
    void finished(const site_assessment::AssessmentReport& report);
    void failed(const QString& message);
};
