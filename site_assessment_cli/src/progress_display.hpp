#pragma once

#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "site_assessment_core/progress.hpp"

namespace site_assessment::cli {

// Shows on a terminal which check runs and, during the speed test, its phase
// and live rate, rewritten in place on one line. A terminal without controls
// (TERM=dumb) gets each step and phase on a line of its own instead, without
// the live rate.
class ProgressDisplay {
  public:
    ProgressDisplay(std::ostream& terminal, bool rewrites_lines);
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Observes through a reference to this display, which must outlive the run.
    AssessmentProgress observer();

    // Erases the live line, so the report that follows starts clean.
    void finish();

  private:
    void show(const StepStarted& started);
    void show(const SpeedtestNetworkStarted& started);
    void show(const SpeedtestRate& rate);
    // The checks' outcomes and figures wait for the report.
    void show(const auto&) {}
    void show_line(const std::string& line);

    std::ostream& terminal_;
    bool rewrites_lines_;
    std::string speedtest_caption_ = "Speedtest";  // names the network once it is known
    bool live_line_open_ = false;
    std::optional<SpeedtestPhase> shown_phase_;
    std::chrono::steady_clock::time_point last_redraw_{};
};

}  // namespace site_assessment::cli
