// The program's process: where it looks for its images, and how it ends when
// the window is closed during a run.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString HELPER = QStringLiteral(WINDOW_TEST_HELPER);

}  // namespace

class WindowProcessTest : public QObject {
    Q_OBJECT

  private slots:
    void closing_the_window_during_a_run_ends_the_process() {
        QProcess program;
        program.start(HELPER, {"close-during-run"});
        QVERIFY(program.waitForStarted());
        QElapsedTimer elapsed;
        elapsed.start();
        // Without care the pool would wait ten minutes for the blocked run.
        QVERIFY2(program.waitForFinished(20000), "the process lingered after its window closed");
        qInfo("process ended %lld ms after start", static_cast<long long>(elapsed.elapsed()));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(program.readAllStandardOutput().contains("run started"));
    }

    void resources_are_looked_up_beside_the_real_executable() {
        QTemporaryDir link_dir;
        QVERIFY(link_dir.isValid());
        const QString link = link_dir.filePath("site-assessment");
        QVERIFY(QFile::link(HELPER, link));

        QProcess program;
        program.start(link, {"resource-path", "app_logo.png"});
        QVERIFY(program.waitForFinished(20000));
        QCOMPARE(program.exitCode(), 0);
        const QString expected = QDir(QFileInfo(HELPER).canonicalPath()).filePath("app_logo.png");
        QCOMPARE(QString::fromUtf8(program.readAllStandardOutput()).trimmed(), expected);
    }
};

QTEST_GUILESS_MAIN(WindowProcessTest)
#include "window_process_test.moc"
