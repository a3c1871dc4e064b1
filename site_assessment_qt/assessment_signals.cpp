/*
 * Registers the signals' argument types, which queued connections need for copying them.
 */
#include "assessment_signals.hpp"

AssessmentSignals::AssessmentSignals() {
    qRegisterMetaType<site_assessment::AssessmentReport>();
    qRegisterMetaType<site_assessment::ProgressEvent>();
}
