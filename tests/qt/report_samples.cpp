// Saves the report of a site with UDP filtered (sample figures from the test
// seam, no network traffic) as the window's "Save report…" does, for the
// pictures in docs/usage.md:
//   report_samples OUT.html OUT.pdf
#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "main_window.hpp"
#include "sample_reports.hpp"
#include "window_parts.hpp"

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: report_samples OUT.html OUT.pdf\n", stderr);
        return 2;
    }
    MainWindow window([](const std::string&, const site_assessment::AssessmentProgress&) {
        return sample_reports::udp_filtered();
    });
    QTimer::singleShot(0, parts_of(window).run_button, &QPushButton::click);

    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!parts_of(window).save_report_button->isEnabled()) {
            return;
        }
        poll.stop();
        status = 0;
        for (const QString& path : {args[1], args[2]}) {
            const QString error = window.write_report(path);
            if (!error.isEmpty()) {
                std::fprintf(stderr, "%s\n", qPrintable(error));
                status = 1;
            }
        }
        QApplication::quit();
    });
    poll.start(20);
    QApplication::exec();
    return status;
}
