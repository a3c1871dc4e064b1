// A stand-in for the program, started as a child process by the tests:
//   window_test_helper resource-path NAME   prints resource_path(NAME)
//   window_test_helper close-during-run     starts a run that never ends by itself,
//                                           closes the window, and exits as main does
//   window_test_helper udp-filtered         the window as the program shows it, whose
//                                           runs report a site that drops UDP
#include <QApplication>
#include <QPushButton>
#include <QTextStream>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "exit_without_waiting.hpp"
#include "main_window.hpp"
#include "resource_path.hpp"
#include "sample_reports.hpp"
#include "window_parts.hpp"

namespace {

std::atomic<bool> run_started{false};

site_assessment::AssessmentReport block_like_a_stuck_probe(
    const std::string&, const site_assessment::AssessmentProgress&) {
    run_started = true;
    std::this_thread::sleep_for(std::chrono::minutes(10));
    throw std::runtime_error("the run outlived the test");
}

int close_during_run() {
    int status = 0;
    {
        MainWindow window(block_like_a_stuck_probe);
        window.show();
        QTimer::singleShot(0, parts_of(window).run_button, &QPushButton::click);
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&window, &poll] {
            if (run_started) {
                poll.stop();
                std::puts("run started, closing the window");
                window.close();
            }
        });
        poll.start(10);
        status = QApplication::exec();
    }
    return exit_without_waiting_for_runs(status);
}

int udp_filtered_window() {
    MainWindow window([](const std::string&, const site_assessment::AssessmentProgress&) {
        return sample_reports::udp_filtered();
    });
    window.show();
    window.activateWindow();  // as a window manager would; a bare X display has none
    return QApplication::exec();
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    const QStringList args = QApplication::arguments();
    if (args.size() == 3 && args[1] == "resource-path") {
        QTextStream(stdout) << resource_path(args[2]) << '\n';
        return 0;
    }
    if (args.size() == 2 && args[1] == "close-during-run") {
        return close_during_run();
    }
    if (args.size() == 2 && args[1] == "udp-filtered") {
        return udp_filtered_window();
    }
    std::fputs("usage: window_test_helper resource-path NAME | close-during-run | udp-filtered\n",
               stderr);
    return 2;
}
