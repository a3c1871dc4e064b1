/*
 * Locates the Markdown page that explains the results and builds the window that renders it. The
 * path found by the first function can go straight into the second, because an empty path ends in
 * a fallback text and not in an error.
 */
#include "reading_results_dialog.hpp"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "resource_path.hpp"

// The candidates are tried in order and the first regular file wins, so a directory of that name
// is passed over.
QString reading_results_path() {
    for (const QString& candidate :
         {resource_path(QStringLiteral("reading-results.md")),
          resource_path(QStringLiteral("../../share/site-assessment/reading-results.md"))}) {
        if (QFileInfo(candidate).isFile()) {
            return QFileInfo(candidate).absoluteFilePath();
        }
    }
    return {};
}

// The dialog is returned unshown and belongs to parent; with a null parent the caller has to
// delete it. Closing only hides it, as delete-on-close is not set.
QDialog* reading_results_dialog(const QString& path, QWidget* parent) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName("readingResultsDialog");
    dialog->setWindowTitle(QStringLiteral("What does this mean?"));
    dialog->resize(720, 640);
    auto* layout = new QVBoxLayout(dialog);

    auto* page = new QTextBrowser;
    page->setObjectName("readingResultsPage");
    page->setOpenLinks(false);  // the page's links lead to files the window does not show
    QFile file(path);
    if (!path.isEmpty() && file.open(QIODevice::ReadOnly)) {
        page->setMarkdown(QString::fromUtf8(file.readAll()));
    } else {
        page->setPlainText(
            QStringLiteral("The page that explains the results (reading-results.md) is not "
                           "installed with this copy of the program."));
    }
    layout->addWidget(page);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return dialog;
}
