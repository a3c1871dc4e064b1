// Shows the window in one scene with sample figures from the test seam (no
// network traffic) and saves what the display shows of it, for the README:
//   xvfb-run -a window_screenshot completed|findings|running OUT.png
//   completed  every check passed, the speed test measured in detail
//   findings   a site whose firewall drops UDP, its finding below the verdict
//   running    the chart in the middle of the upload
// Built beside the program, so it shows the program's own images.
#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>

#include "main_window.hpp"
#include "sample_reports.hpp"
#include "window_parts.hpp"

using site_assessment::AssessmentProgress;
using site_assessment::AssessmentReport;
using site_assessment::AssessmentRunner;
using site_assessment::SpeedtestPhase;

namespace {

std::atomic<bool> scene_ready{false};

// Everything up to the middle of the upload, then a wait until the window goes.
AssessmentReport halfway_through_the_upload(const AssessmentProgress& progress,
                                            std::stop_token stop) {
    const AssessmentReport report = sample_reports::all_pass_in_detail();
    const auto& speed = *report.speed_results;
    progress(site_assessment::UdpSuiteFinished{report.udp_ok, report.udp_results});
    progress(site_assessment::TcpSuiteFinished{report.tcp_ok, report.tcp_results});
    progress(site_assessment::DnsTestFinished{report.dns_result});
    progress(site_assessment::SpeedtestNetworkStarted{speed.network});
    site_assessment::SpeedResults so_far = speed;
    so_far.download.clear();
    so_far.upload.clear();
    so_far.download_latency_ms.reset();
    so_far.upload_latency_ms.reset();
    progress(site_assessment::ServerChosen{so_far});
    for (const auto& sample : speed.download_samples) {
        progress(site_assessment::ThroughputSampled{SpeedtestPhase::download, sample});
    }
    progress(site_assessment::SpeedtestRate{SpeedtestPhase::download, 94.2});
    const std::size_t half = speed.upload_samples.size() / 2;
    for (std::size_t i = 0; i < half; ++i) {
        progress(
            site_assessment::ThroughputSampled{SpeedtestPhase::upload, speed.upload_samples[i]});
    }
    progress(site_assessment::SpeedtestRate{SpeedtestPhase::upload, 40.8});
    scene_ready = true;
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw site_assessment::AssessmentStopped();
}

AssessmentRunner runner_for(const QString& scene) {
    if (scene == "running") {
        return [](const std::string&, const AssessmentProgress& progress,
                  const site_assessment::AssessmentOptions& options) {
            return halfway_through_the_upload(progress, options.stop);
        };
    }
    const AssessmentReport report =
        scene == "findings" ? sample_reports::udp_filtered() : sample_reports::all_pass_in_detail();
    return [report](const std::string&, const AssessmentProgress&) {
        scene_ready = true;
        return report;
    };
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setStyle("Fusion");
    const QStringList args = QApplication::arguments();
    const QStringList scenes{"completed", "findings", "running"};
    if (args.size() != 3 || !scenes.contains(args[1])) {
        std::fputs("usage: window_screenshot completed|findings|running OUT.png\n", stderr);
        return 2;
    }
    const QString scene = args[1];
    const QString output = args[2];

    MainWindow window(runner_for(scene));
    window.show();
    window.activateWindow();
    QTimer::singleShot(0, parts_of(window).run_button, &QPushButton::click);

    int status = 1;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        const bool shown =
            scene == "running" ? scene_ready.load() : parts_of(window).run_button->isEnabled();
        if (!shown) {
            return;
        }
        poll.stop();
        // Let the scene paint before reading it back from the display.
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
