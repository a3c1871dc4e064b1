#pragma once

#include <QString>

class QDialog;
class QWidget;

// The page that explains every finding and figure, where the program finds
// it: beside the program in a build tree, in share/site-assessment once
// installed. Empty when neither has it.
QString reading_results_path();

// A window that shows the page at path (Markdown), or says that it is missing.
QDialog* reading_results_dialog(const QString& path, QWidget* parent);
