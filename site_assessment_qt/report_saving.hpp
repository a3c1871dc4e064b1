#pragma once

#include <QString>

#include "site_assessment_report/run_view.hpp"

class QWidget;

// Writes the run's report to path: PDF for ".pdf", HTML for ".html" or
// ".htm", JSON for ".json". Returns why it could not, or an empty text.
QString write_report(const site_assessment::report::RunView& view, const QString& path);

// Asks for a file (named after the region and the time) and saves the report
// there; an error is shown in a message box over parent.
void save_report_with_dialog(QWidget* parent, const site_assessment::report::RunView& view);
