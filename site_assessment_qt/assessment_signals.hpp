#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

// Copied into the queued events that carry the signals to the GUI thread.
Q_DECLARE_METATYPE(site_assessment::AssessmentReport)
Q_DECLARE_METATYPE(site_assessment::ProgressEvent)

// Carries a run's progress and then its outcome from the pool thread to the window.
class AssessmentSignals : public QObject {
    Q_OBJECT

  public:
    AssessmentSignals();

  signals:
    // Each event as soon as the engine reports it, all before the outcome.
    void progress(const site_assessment::ProgressEvent& event);

    // Exactly one of these ends a run that was not stopped; a stopped run emits neither.
    void finished(const site_assessment::AssessmentReport& report);
    void failed(const QString& message);
};
