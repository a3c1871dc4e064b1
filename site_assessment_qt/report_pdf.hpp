#pragma once

#include <QByteArray>

#include "site_assessment_report/run_view.hpp"

// The report as an A4 PDF made by Qt's own PDF writer: the same page as the
// HTML report, laid out by QTextDocument, with the throughput charts drawn by
// QPainter (QTextDocument shows no SVG).
QByteArray report_pdf(const site_assessment::report::RunView& view);
