/*
 * Gathers pointers to the main window's widgets in one plain struct, so that tests can press
 * controls and read results without knowing the layout. parts_of() searches the window's children
 * for the controls and asks the connectivity and speed panels for the rest. The search is repeated
 * on each call, and the pointers are valid only as long as the window's widgets live.
 */
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "connectivity_panel.hpp"
#include "findings_panel.hpp"
#include "live_throughput_chart.hpp"
#include "main_window.hpp"
#include "metric_card.hpp"
#include "speed_panel.hpp"
#include "status_row.hpp"

// The window's widgets as a test reaches them: the controls as a user finds
// them (the one selector, each button by its text, the status line by name),
// the results through the two panels.
struct WindowParts {
    QComboBox* server_combo;
    QPushButton* run_button;
    QPushButton* stop_button;
    QPushButton* save_report_button;
    QLabel* status_label;
    StatusRow* udp_row;
    StatusRow* tcp_row;
    StatusRow* dns_row;
    QLabel* connectivity_summary;
    FindingsPanel* findings_panel;
    MetricCard* metric_ping;
    MetricCard* metric_download;
    MetricCard* metric_upload;
    MetricCard* metric_server;
    QLabel* capacity_summary;
    LiveThroughputChart* throughput_chart;
};

// Compares the whole text, case included, and returns the first match. Without a match the result
// is null, so a changed caption reaches the tests as a null button.
inline QPushButton* button_named(const MainWindow& window, const QString& text) {
    for (QPushButton* button : window.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

inline WindowParts parts_of(const MainWindow& window) {
    // Both panels must exist in the window, because their accessors are called directly.
    const auto* connectivity = window.findChild<ConnectivityPanel*>();
    const auto* speed = window.findChild<SpeedPanel*>();
    return {window.findChild<QComboBox*>(),
            button_named(window, "Run assessment"),
            button_named(window, "Stop"),
            button_named(window, QStringLiteral("Save report\u2026")),
            window.findChild<QLabel*>("statusText"),
            connectivity->udp_row(),
            connectivity->tcp_row(),
            connectivity->dns_row(),
            connectivity->summary(),
            connectivity->findings(),
            speed->ping(),
            speed->download(),
            speed->upload(),
            speed->server(),
            speed->capacity(),
            speed->chart()};
}
