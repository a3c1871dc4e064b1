#pragma once

#include <QString>
#include <vector>

#include "site_assessment_report/findings.hpp"

// The findings of one check as a widget explains itself: a tooltip (rich
// text, the finding's texts escaped) and an accessible description (plain).
struct FindingsExplanation {
    QString tooltip_html;
    QString plain_text;
};

// Empty texts when there are no findings.
FindingsExplanation explain_findings(const std::vector<site_assessment::Finding>& findings);
