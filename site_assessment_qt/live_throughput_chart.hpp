#pragma once

#include <QString>
#include <QWidget>
#include <vector>

#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

// The speed test's rate over time while it runs: the download, then the
// upload after it on the same time axis, laid out as the report lays out its
// charts. It keeps what it has drawn until it is cleared.
class LiveThroughputChart : public QWidget {
    Q_OBJECT

  public:
    LiveThroughputChart();

    // Samples of one phase arrive in time order; other phases are ignored.
    void add_sample(site_assessment::SpeedtestPhase phase,
                    const site_assessment::ThroughputSample& sample);
    // Replaces every sample: the report's, once the run has ended.
    void show_samples(std::vector<site_assessment::ThroughputSample> download_samples,
                      std::vector<site_assessment::ThroughputSample> upload_samples);
    void clear();

    const std::vector<site_assessment::ThroughputSample>& download_samples() const {
        return download;
    }
    const std::vector<site_assessment::ThroughputSample>& upload_samples() const { return upload; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    static constexpr int MINIMUM_HEIGHT_WITH_SAMPLES = 120;

    void keep_room_for_samples();
    void describe_for_screen_readers();

    std::vector<site_assessment::ThroughputSample> download;
    std::vector<site_assessment::ThroughputSample> upload;
};

// "Download 94 Mbps, upload 41 Mbps over 20 s": each phase's latest rate and
// the time both have taken, or a line that says nothing was measured yet.
QString throughput_summary(const std::vector<site_assessment::ThroughputSample>& download,
                           const std::vector<site_assessment::ThroughputSample>& upload);
