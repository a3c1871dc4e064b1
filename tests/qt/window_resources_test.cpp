// The two images beside the executable: shown when present, tolerated when
// missing or unreadable. This test runs from a directory of its own.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QtTest>

#include "main_window.hpp"

namespace {

// Needs a running QApplication for the directory, so it is called only from within tests.
QString beside_executable(const char* name) {
    return QDir(QApplication::applicationDirPath()).filePath(name);
}

void write_image(const char* name, QSize size) {
    QImage image(size, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // Whitens the top left quarter and leaves the rest transparent. The temporary painter ends
    // with this statement, before the image is saved.
    QPainter(&image).fillRect(QRect(QPoint(0, 0), size / 2), Qt::white);
    // A failed check marks the test as failed but returns only from this helper.
    QVERIFY(image.save(beside_executable(name), "PNG"));
}

// Stands in for the engine where no run is started; a run started by mistake would throw.
site_assessment::AssessmentReport never_called(const std::string&,
                                               const site_assessment::AssessmentProgress&) {
    throw std::logic_error("no run expected");
}

}  // namespace

class WindowResourcesTest : public QObject {
    Q_OBJECT

    QLabel* wordmark(MainWindow& window) { return window.findChild<QLabel*>("wordmark"); }

  private slots:
    void initTestCase() { QApplication::setStyle("Fusion"); }
    // Runs after each test, even a failed one, so images written by one test cannot reach the test
    // for missing images. Removing an absent file does no harm.
    void cleanup() {
        QFile::remove(beside_executable("app_logo.png"));
        QFile::remove(beside_executable("orvantis_logo_header.png"));
    }

    void images_beside_the_executable_are_shown_unscaled() {
        // The files must exist before the window is built, since its constructor loads them.
        write_image("app_logo.png", QSize(64, 64));
        write_image("orvantis_logo_header.png", QSize(150, 30));
        MainWindow window(never_called);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(!window.windowIcon().isNull());
        QLabel* mark = wordmark(window);
        QCOMPARE(mark->pixmap().size(), QSize(150, 30));
        QVERIFY(mark->text().isEmpty());
        QVERIFY(!mark->hasScaledContents());
        // The label takes exactly the image's size, 150 by 30, so the layout neither stretches nor
        // crops it.
        QCOMPARE(mark->size(), QSize(150, 30));
    }

    void missing_images_give_the_text_wordmark_and_no_icon() {
        MainWindow window(never_called);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        QVERIFY(window.windowIcon().isNull());
        QLabel* mark = wordmark(window);
        QCOMPARE(mark->text(), QString("ORVANTIS"));
        QVERIFY(mark->pixmap().isNull());
        QCOMPARE(mark->font().pointSize(), 28);
        QVERIFY(mark->font().bold());
        QCOMPARE(mark->palette().color(mark->foregroundRole()), QColor(Qt::white));
        // At the header's left edge.
        QCOMPARE(mark->x(), 20);
    }

    // The text wordmark is for a missing file only: a file that exists but cannot be decoded
    // leaves neither text nor image.
    void unreadable_header_image_leaves_the_wordmark_empty() {
        QFile broken(beside_executable("orvantis_logo_header.png"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write("not a png");
        // Closing flushes the bytes to disk before the window reads them.
        broken.close();

        MainWindow window(never_called);
        // The window is never shown here, so the wordmark is already settled by the constructor.
        QLabel* mark = wordmark(window);
        QVERIFY(mark->text().isEmpty());
        QVERIFY(mark->pixmap().isNull());
    }
};

QTEST_MAIN(WindowResourcesTest)
#include "window_resources_test.moc"
