#include "assessment_signals.hpp"

AssessmentSignals::AssessmentSignals() {
    qRegisterMetaType<site_assessment::AssessmentReport>();
    qRegisterMetaType<site_assessment::TestResult>();
    qRegisterMetaType<std::vector<site_assessment::TestResult>>();
    qRegisterMetaType<site_assessment::SpeedtestPhase>();
    qRegisterMetaType<site_assessment::SpeedResults>();
    qRegisterMetaType<site_assessment::ThroughputSample>();
}
