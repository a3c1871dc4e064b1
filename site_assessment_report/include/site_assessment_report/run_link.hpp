#pragma once

#include <optional>
#include <string>

#include "site_assessment_core/records.hpp"

namespace site_assessment {

// The link the run went out by: the first family's default route, else the
// interface toward the first gateway address; absent when the run read none.
std::optional<RunLink> run_link(const AssessmentReport& report);

// Whether the run's link (as run_link gives it) is Wi-Fi.
bool went_over_wifi(const AssessmentReport& report);

// "Wi-Fi", "wired", "VPN (tun)", "mobile broadband", "loopback", "unknown kind".
std::string link_kind_text(const NetworkLink& link);

// What was read of a Wi-Fi link: "network \"Site\", signal -48 dBm, link rate
// 866.7 Mbps"; empty when nothing was.
std::string radio_text(const NetworkLink& link);

// "wlan0 (Wi-Fi: network \"Site\", signal -48 dBm), address 192.0.2.20".
std::string link_text(const RunLink& link);

}  // namespace site_assessment
