// "Save report…": the last completed run written as PDF or HTML, atomically,
// with a clear error where it cannot be, and the window left as it was.
#include <QApplication>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include "main_window.hpp"
#include "metric_card.hpp"
#include "sample_reports.hpp"
#include "status_row.hpp"
#include "window_parts.hpp"

namespace {

// The first sentence of the finding that the sample report produces. It contains no character that
// HTML escapes, so the same text can be searched for in the page's raw bytes.
const QString UDP_FINDING =
    "No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud (2001:db8::7, 198.51.100.7).";

// An unreadable file gives the same empty result as an empty one. The callers compare with text
// that must be there, so both fail the test.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The text of a PDF as pdftotext reads it, lines joined by spaces.
QString pdf_text(const QString& path) {
    // Needs the pdftotext program on the path; the final "-" sends its text to standard output. If
    // it is missing, fails or takes over 30 seconds, the result is empty, so callers must look for
    // some expected text before they trust that another is absent.
    QProcess process;
    process.start("pdftotext", {"-layout", path, "-"});
    if (!process.waitForFinished(30000) || process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput()).simplified();
}

// Acts on the next modal dialog from a timer, so no test blocks on one.
template <typename Dialog, typename Act>
void on_next_dialog(Act act) {
    // On the heap because this function returns before the dialog opens; the timer later disposes
    // of itself.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        // A modal widget of another type fails the cast and is left alone, so two calls for
        // different dialog types can wait at the same time.
        auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) {
            return;
        }
        // Stopped before the action runs: the action may open a dialog with an event loop of its
        // own, in which the timer would fire again. deleteLater() is used because the timer is
        // still emitting its signal.
        poll->stop();
        poll->deleteLater();
        act(dialog);
    });
    poll->start(10);
}

// Types the path into the dialog's file name field and presses Save, as a
// person does. (selectFile() leaves that field alone once it has the keyboard
// focus, and whether the dialog has taken the focus yet is a race.)
void save_as(QFileDialog* dialog, const QString& path) {
    // This is the object name inside Qt's own file dialog; a native dialog has no such child.
    // Rejecting then closes the dialog, so the test fails instead of hanging in it.
    auto* name_field = dialog->findChild<QLineEdit*>("fileNameEdit");
    if (name_field == nullptr) {
        qWarning("The file dialog has no file name field.");
        dialog->reject();
        return;
    }
    name_field->setText(path);
    // QFileDialog makes accept() protected, while QDialog has it public. The call is virtual, so
    // it still reaches the file dialog's version.
    static_cast<QDialog*>(dialog)->accept();  // the file dialog's own checks run
}

}  // namespace

// The tests work on a window whose run always ends in a prepared report. Most complete a run
// first, then save either straight through write_report(), which returns an error text or an empty
// string for success, or through the real dialog.
class ReportSavingTest : public QObject {
    Q_OBJECT

    std::unique_ptr<MainWindow> window;
    WindowParts parts() const { return parts_of(*window); }

    // Waits for the save button, not the run button, as saving is what the tests need next: it
    // stays disabled until a run has completed.
    void run_to_completion() {
        parts().run_button->click();
        QTRY_VERIFY_WITH_TIMEOUT(parts().save_report_button->isEnabled(), 10000);
    }

  private slots:
    void init() {
        window = std::make_unique<MainWindow>(
            [](const std::string&, const site_assessment::AssessmentProgress&) {
                return sample_reports::udp_filtered();
            });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }
    // The window goes first, then the pool is drained, so nothing from this test is still running
    // when init() builds the next window.
    void cleanup() {
        window.reset();
        QThreadPool::globalInstance()->waitForDone();
    }

    void button_sits_at_the_right_of_the_controls() {
        const QTemporaryDir directory;
        QCOMPARE(parts().save_report_button->text(), QString("Save report\u2026"));
        QVERIFY(!parts().save_report_button->isEnabled());
        // Positions are relative to the parent widget, so the comparison of x() with the label's
        // edge after this makes sense only within one box.
        QCOMPARE(parts().save_report_button->parentWidget(), parts().run_button->parentWidget());
        QVERIFY(parts().save_report_button->x() > parts().status_label->geometry().right());
        // Saving without a run is refused with a message, even when the button is bypassed.
        QCOMPARE(window->write_report(directory.filePath("early.html")),
                 QString("There is no completed run to save."));
    }

    void html_pdf_and_json_carry_the_finding_and_the_window_stays() {
        const QTemporaryDir directory;
        run_to_completion();
        // Remembered before the three saves and compared after them, since writing a report must
        // not disturb what the window shows.
        const QString detail = parts().udp_row->detail->text();
        const QString capacity = parts().capacity_summary->text();

        // The upper-case ending is deliberate: the format is chosen by the suffix regardless of
        // case.
        const QString html = directory.filePath("site.HTML");
        QCOMPARE(window->write_report(html), QString());
        const QByteArray page = contents(html);
        QVERIFY(page.startsWith("<!DOCTYPE html>"));
        QVERIFY(page.contains(UDP_FINDING.toUtf8()));
        QVERIFY(page.contains("<svg"));
        QVERIFY(page.contains("<h2>What the site's network must allow</h2>"));

        const QString pdf = directory.filePath("site.pdf");
        QCOMPARE(window->write_report(pdf), QString());
        const QByteArray document = contents(pdf);
        QVERIFY(document.startsWith("%PDF-"));
        // The end marker shows that the PDF was written to its end; trimmed() drops the line break
        // that may follow it.
        QVERIFY(document.trimmed().endsWith("%%EOF"));
        const QString text = pdf_text(pdf);
        QVERIFY2(text.contains("No answer on UDP 1194 or 1294 from tunnel-east.orvantis.cloud"),
                 qPrintable(text));
        QVERIFY(text.contains("2001:db8::7, 198.51.100.7"));
        // The search starts at the heading and is case-sensitive, so the finding's own "No answer"
        // can't satisfy it; the lower-case words must come from the list. Without the heading the
        // index is -1, which the first condition rejects.
        const auto allow_list = text.indexOf("network must allow");
        QVERIFY2(allow_list >= 0 && text.indexOf("no answer", allow_list) > allow_list,
                 qPrintable(text));

        const QString json = directory.filePath("site.json");
        QCOMPARE(window->write_report(json), QString());
        // Broken JSON gives an empty object, and every lookup in it an empty value, so the
        // comparisons below fail without a crash.
        const QJsonObject data = QJsonDocument::fromJson(contents(json)).object();
        QCOMPARE(data["region"].toString(), QString("EAST"));
        // chopped(1) takes off the final full stop, so the comparison ends at the closing bracket.
        QVERIFY(data["findings"].toArray().first().toObject()["text"].toString().startsWith(
            UDP_FINDING.chopped(1)));

        QCOMPARE(parts().udp_row->detail->text(), detail);
        QCOMPARE(parts().capacity_summary->text(), capacity);
        QVERIFY(parts().save_report_button->isEnabled());
    }

    void text_from_outside_stays_inert_in_the_window_and_the_pdf() {
        // Replaces the window made by init(), whose runner returns the ordinary report.
        window = std::make_unique<MainWindow>(
            [](const std::string&, const site_assessment::AssessmentProgress&) {
                return sample_reports::hostile_report(true);
            });
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        run_to_completion();
        const QTemporaryDir directory;
        const QString pdf = directory.filePath("site.pdf");
        QCOMPARE(window->write_report(pdf), QString());
        const QString shown[] = {parts().metric_server->value_label->text(), pdf_text(pdf)};
        for (const QString& text : shown) {
            // Comes before the checks for absence: an empty text, as from a failed pdftotext,
            // would pass all of those. It also shows that ordinary non-ASCII letters survive.
            QVERIFY2(text.contains(QString::fromUtf8("Z\u00FCrich")), qPrintable(text));
            // The first two are bidirectional controls that change the order in which text is
            // displayed; the other two can begin terminal control sequences.
            for (const char16_t never : {u'\u202E', u'\u2066', u'\u009B', u'\x1B'}) {
                QVERIFY2(!text.contains(QChar(never)), qPrintable(text));
            }
        }
    }

    void what_cannot_be_written_says_why_and_keeps_the_old_file() {
        const QTemporaryDir directory;
        run_to_completion();
        const QString kept = directory.filePath("kept.html");
        {
            // The inner block closes the file, which flushes its contents before anything reads
            // them back.
            QFile file(kept);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("old report");
        }
        QCOMPARE(window->write_report(directory.filePath("site.txt")),
                 QString("Save the report as a .pdf, .html or .json file."));
        const QString missing = directory.filePath("no/such/dir/site.pdf");
        QCOMPARE(window->write_report(missing),
                 "could not write " + missing + ": No such file or directory");
        QCOMPARE(window->write_report(directory.path() + "/"),
                 QString("Save the report as a .pdf, .html or .json file."));
        // A directory with an accepted suffix gets past the check of the file type, so the failure
        // comes from the writing itself.
        QVERIFY(QDir(directory.path()).mkdir("taken.html"));
        QCOMPARE(window->write_report(directory.filePath("taken.html")),
                 "could not write " + directory.filePath("taken.html") + ": Is a directory");
        QCOMPARE(contents(kept), QByteArray("old report"));
        // Hidden files are listed too, so a temporary file left by a failed save would show up.
        // The directory "taken.html" doesn't appear because only files are asked for.
        QCOMPARE(QDir(directory.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"kept.html"});
    }

    void the_dialog_saves_a_pdf_and_a_failure_shows_a_box() {
        const QTemporaryDir directory;
        run_to_completion();
        // Chosen without a suffix, to show that the dialog adds ".pdf".
        const QString chosen = directory.filePath("from-dialog");
        // Must be set up before the click, which may not return until the dialog has closed.
        on_next_dialog<QFileDialog>([chosen](QFileDialog* dialog) { save_as(dialog, chosen); });
        parts().save_report_button->click();
        QTRY_VERIFY(QFile::exists(chosen + ".pdf"));

        const QString missing = directory.filePath("gone/site.pdf");
        on_next_dialog<QFileDialog>([missing](QFileDialog* dialog) { save_as(dialog, missing); });
        QString title;
        QString text;
        // Waits alongside the handler for the file dialog and acts only once the message box is
        // the active one. Accepting the box closes it, so that its modal loop ends.
        on_next_dialog<QMessageBox>([&title, &text](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            box->accept();
        });
        parts().save_report_button->click();
        // The handler sets title and text in one go, so once the title has arrived the text can be
        // compared without another wait.
        QTRY_COMPARE(title, QString("Report not saved"));
        QCOMPARE(text, "could not write " + missing + ": No such file or directory");
    }
};

QTEST_MAIN(ReportSavingTest)
#include "report_saving_test.moc"
