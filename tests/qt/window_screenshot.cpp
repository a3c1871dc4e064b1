// Shows the window after a completed run with sample figures and saves what
// the display shows of it, for the README:
//   xvfb-run -a window_screenshot OUT.png
// Built beside the program, so it shows the program's own images.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <cstdio>

#include "main_window.hpp"
#include "sample_reports.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    const QStringList args = QApplication::arguments();
    if (args.size() != 2) {
        std::fputs("usage: window_screenshot OUT.png\n", stderr);
        return 2;
    }
    const QString output = args[1];

    MainWindow window([](const std::string&, const site_assessment::AssessmentProgress&) {
        return sample_reports::all_pass();
    });
    window.show();
    QTimer::singleShot(0, window.run_button, &QPushButton::click);

    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!window.run_button->isEnabled()) {
            return;
        }
        poll.stop();
        // Let the completed state paint before reading it back from the display.
        QTimer::singleShot(500, [&] {
            const QPixmap shot = window.screen()->grabWindow(window.winId());
            status = shot.save(output, "PNG") ? 0 : 1;
            window.close();
        });
    });
    poll.start(20);
    QApplication::exec();
    return status;
}
