/*
 * Turns the events of a run into short status lines on a terminal. The run calls the function from
 * observer(), which picks a show overload by event type, and the lines go out through show_line.
 * The speed test overloads share the caption, the last phase shown and the time of the last
 * redraw, which together limit how often a rate is drawn. finish() belongs after the last event,
 * before other output.
 */
#include "progress_display.hpp"

#include <variant>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_core/speed_texts.hpp"

namespace site_assessment::cli {

namespace {

// Live rates come often; a terminal needs only a few redraws a second.
constexpr std::chrono::milliseconds REDRAW_INTERVAL{200};

// "\r" back to the line's start, then erase to its end.
constexpr const char* REWRITE_LINE = "\r\x1b[K";

// Joins with a comma and a blank between ports: {1, 2} gives "1, 2".
template <std::size_t N>
std::string port_list(const std::array<int, N>& ports) {
    std::string list;
    for (int port : ports) {
        list += (list.empty() ? "" : ", ") + std::to_string(port);
    }
    return list;
}

std::string phase_text(SpeedtestPhase phase) {
    switch (phase) {
        case SpeedtestPhase::choosing_server:
            return "choosing server";
        case SpeedtestPhase::download:
            return "download";
        case SpeedtestPhase::upload:
            return "upload";
    }
    return "running";
}

}  // namespace

ProgressDisplay::ProgressDisplay(std::ostream& terminal, bool rewrites_lines)
    : terminal_(terminal), rewrites_lines_(rewrites_lines) {}

AssessmentProgress ProgressDisplay::observer() {
    return [this](const ProgressEvent& event) {
        // The generic lambda lets overload resolution choose; an event type without a show of its
        // own falls to the empty template in the class.
        std::visit([this](const auto& each) { show(each); }, event);
    };
}

void ProgressDisplay::show(const StepStarted& started) {
    switch (started.step) {
        case AssessmentStep::udp_suite:
            show_line("Tunnel UDP: probing " + started.target + " on ports " +
                      port_list(UDP_PORTS) + "...");
            break;
        case AssessmentStep::tcp_suite:
            show_line("Tunnel TCP: probing " + started.target + " on ports " +
                      port_list(TCP_PORTS) + "...");
            break;
        case AssessmentStep::dns_test:
            show_line("DNS: resolving " + started.target + "...");
            break;
        case AssessmentStep::speed_test:
            show_line("Speedtest: starting...");
            break;
    }
}

void ProgressDisplay::show(const SpeedtestNetworkStarted& started) {
    speedtest_caption_ = "Speedtest (" + started.network + ")";
    // Forgets the previous network's phase, so this network's first phase is shown even if it is
    // the same one.
    shown_phase_.reset();
    show_line(speedtest_caption_ + ": starting...");
}

void ProgressDisplay::show(const SpeedtestRate& rate) {
    const auto [phase, mbps] = rate;
    const auto now = std::chrono::steady_clock::now();
    // A new phase is shown at once. Within a phase, rates wait for the interval: with a redraw at
    // 0 ms, one at 150 ms is dropped and one at 250 ms drawn. Without rewriting, a phase gets a
    // single line.
    if (shown_phase_ == phase && (!rewrites_lines_ || now - last_redraw_ < REDRAW_INTERVAL)) {
        return;
    }
    shown_phase_ = phase;
    last_redraw_ = now;
    std::string line = speedtest_caption_ + ": " + phase_text(phase);
    if (phase != SpeedtestPhase::choosing_server && rewrites_lines_) {
        line += " " + rate_text(mbps);
    }
    show_line(line);
}

// Every line rewrites the previous one, so the terminal shows only the
// current activity; without controls, lines follow each other.
void ProgressDisplay::show_line(const std::string& line) {
    // Leaves live_line_open_ false, so finish() sends no escape sequence to a terminal without
    // controls.
    if (!rewrites_lines_) {
        terminal_ << line << '\n' << std::flush;
        return;
    }
    terminal_ << REWRITE_LINE << line << std::flush;
    live_line_open_ = true;
}

void ProgressDisplay::finish() {
    // Clearing the flag makes a second call do nothing.
    if (live_line_open_) {
        terminal_ << REWRITE_LINE << std::flush;
        live_line_open_ = false;
    }
}

}  // namespace site_assessment::cli
