/*
 * Turns a finished run into a file: the suffix of the path picks the format, the whole content is
 * built in memory, and only then is the file written. The dialog function collects the path and
 * passes it on, and an error comes back to it as text, where an empty text means success.
 */
#include "report_saving.hpp"

#include <QDateTime>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <string>

#include "report_pdf.hpp"
#include "site_assessment_report/atomic_file.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/report_json.hpp"
#include "utf8_text.hpp"

QString write_report(const site_assessment::report::RunView& view, const QString& path) {
    // Only the part after the last dot counts, in lower case: "Site.v2.PDF" is saved as PDF, while
    // a name without a suffix is refused before any file is touched.
    const QString suffix = QFileInfo(path).suffix().toLower();
    std::string content;
    if (suffix == "pdf") {
        const QByteArray pdf = report_pdf(view);
        // The size is passed because a PDF may contain zero bytes, at which a plain C string copy
        // would end.
        content.assign(pdf.constData(), static_cast<std::size_t>(pdf.size()));
    } else if (suffix == "html" || suffix == "htm") {
        content = site_assessment::report::report_html(view);
    } else if (suffix == "json") {
        content = site_assessment::report::report_json(view);
    } else {
        return "Save the report as a .pdf, .html or .json file.";
    }
    try {
        site_assessment::report::write_file_atomically(QFile::encodeName(path).toStdString(),
                                                       content);
    } catch (const site_assessment::report::FileWriteError& error) {
        return QString::fromUtf8(error.what());
    }
    return {};
}

void save_report_with_dialog(QWidget* parent, const site_assessment::report::RunView& view) {
    QFileDialog dialog(parent, "Save report");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(
        {"PDF document (*.pdf)", "HTML page (*.html *.htm)", "JSON data (*.json)"});
    dialog.setDefaultSuffix("pdf");
    // A name typed without a suffix gets that of the chosen filter: "office" becomes "office.json"
    // under the JSON filter. Without this it would become a PDF whatever filter is chosen.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog](const QString& filter) {
                         dialog.setDefaultSuffix(filter.startsWith("HTML")   ? "html"
                                                 : filter.startsWith("JSON") ? "json"
                                                                             : "pdf");
                     });
    dialog.selectFile(QStringLiteral("site-assessment-%1-%2.pdf")
                          .arg(from_utf8(view.context.region),
                               QDateTime::currentDateTime().toString("yyyy-MM-dd-HHmm")));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const QString error = write_report(view, dialog.selectedFiles().front());
    if (!error.isEmpty()) {
        QMessageBox::critical(parent, "Report not saved", error);
    }
}
