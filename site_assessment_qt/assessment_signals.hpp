#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>

#include "site_assessment_core/records.hpp"

// Copied into the queued event that carries finished() to the GUI thread.
Q_DECLARE_METATYPE(site_assessment::AssessmentReport)

// Carries the outcome of one run from the pool thread to the window.
class AssessmentSignals : public QObject {
    Q_OBJECT

public:
    AssessmentSignals();

signals:
    void finished(const site_assessment::AssessmentReport& report);
    void failed(const QString& message);
};
