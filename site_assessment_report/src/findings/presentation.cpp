/*
 * Turns a report's figures into the short texts shown for them, from the overall verdict to the
 * camera estimate. The functions keep no state and read only their arguments, so they can be
 * called in any order. A missing figure shows as two dashes where it has a place of its own, while
 * optional pieces such as jitter are left out.
 */
#include "site_assessment_report/presentation.hpp"

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

// The speed test has no say here: slow, failed or skipped, it leaves the verdict unchanged.
bool overall_pass(const AssessmentReport& report) {
    return report.udp_ok && report.tcp_ok && is_dns_pass(report.dns_result);
}

std::string_view verdict_text(bool pass) { return pass ? "PASS" : "FAIL"; }

std::string dns_detail(const TestResult& dns_result) {
    if (!dns_result.latency_ms) {
        return "--";
    }
    return format_fixed(*dns_result.latency_ms, 1) + " ms";
}

std::string families_text(const TestResult& result) {
    std::string text;
    for (const FamilyResult& entry : result.families) {
        // The separator depends on text being empty, so it stands between entries and not before
        // the first. A family without a latency ends at its status.
        text += (text.empty() ? "" : " \u00b7 ") + std::string(family_name(entry.family)) + " " +
                entry.address + " " + entry.status +
                (entry.latency_ms ? " " + format_fixed(*entry.latency_ms, 1) + " ms" : "");
    }
    return text;
}

std::string_view speed_server_family(const SpeedResults& speed) {
    // An absent address gives an empty view and is not passed on to family_of_address.
    return speed.server_address.empty() ? std::string_view()
                                        : family_name(family_of_address(speed.server_address));
}

std::string speed_server_address_text(const SpeedResults& speed) {
    if (speed.server_address.empty()) {
        return "--";
    }
    return std::string(speed_server_family(speed)) + " " + speed.server_address;
}

std::string speedtest_proxy_text(const EnvironmentProxy& proxy) {
    return proxy.url + " (from " + proxy.variable + "); the tunnel probes went direct";
}

std::string loaded_latency_text(std::optional<double> milliseconds, bool at_least) {
    // The mark for a lower bound is added only when there is a value to bound.
    return (milliseconds && at_least ? "> " : "") + milliseconds_text(milliseconds);
}

std::string with_note(const std::string& figure, const std::string& note) {
    return note.empty() ? figure : figure + " (" + note + ")";
}

std::string latency_detail(const SpeedResults& speed) {
    std::string detail;
    if (speed.jitter_ms) {
        detail = "jitter " + milliseconds_text(speed.jitter_ms);
    }
    if (speed.download_latency_ms || speed.upload_latency_ms) {
        const auto number = [](std::optional<double> ms, bool at_least) {
            // With 85 ms for download and a lower bound of 240 ms for upload, the line reads
            // "loaded 85 / > 240 ms". A missing side reads "--", as this block runs when either
            // one is known.
            return ms ? (at_least ? "> " : "") + format_fixed(*ms, 0) : "--";
        };
        detail += (detail.empty() ? "" : " \u00b7 ") + std::string("loaded ") +
                  number(speed.download_latency_ms, speed.download_latency_at_least) + " / " +
                  number(speed.upload_latency_ms, speed.upload_latency_at_least) + " ms";
    }
    return detail;
}

std::string data_used_text(const SpeedResults& speed) {
    // Decimal megabytes: 12,345,678 bytes show as 12.3 MB, where dividing by 1,048,576 would give
    // 11.8.
    constexpr double BYTES_PER_MEGABYTE = 1'000'000.0;
    const auto megabytes = [](std::uint64_t bytes) {
        return format_fixed(static_cast<double>(bytes) / BYTES_PER_MEGABYTE, 1) + " MB";
    };
    return megabytes(speed.download_bytes) + " down, " + megabytes(speed.upload_bytes) + " up";
}

std::optional<std::string> busy_uplink_warning(const SpeedResults& speed) {
    // A latency equal to the limit gives no warning; it has to exceed it.
    if (!speed.upload_latency_ms || *speed.upload_latency_ms <= LOADED_LATENCY_WARNING_MS) {
        return std::nullopt;
    }
    return "Live view may lag on this site while the uplink is busy (" +
           loaded_latency_text(speed.upload_latency_ms, speed.upload_latency_at_least) +
           " under load).";
}

std::string capacity_lines(const CameraCapacity& capacity) {
    return "Bandwidth is fine to run:\n" + capacity.cloud + " cameras with Cloud Recording\n" +
           capacity.edge +
           " cameras with Edge Recording only\n"
           "\n"
           "* Estimate only. Stable bandwidth and average camera usage assumed.";
}

std::string capacity_summary_text(const AssessmentReport& report) {
    // Results win over the skipped flag, and the flag over the error. With none of the three set,
    // the unavailable prefix stands alone.
    if (report.speed_results) {
        const std::string estimate =
            capacity_lines(camera_capacity_text(report.speed_results->upload_mbps_raw));
        const auto warning = busy_uplink_warning(*report.speed_results);
        return warning ? estimate + "\n" + *warning : estimate;
    }
    if (report.speed_skipped) {
        return std::string(SPEEDTEST_SKIPPED);
    }
    return std::string(SPEEDTEST_UNAVAILABLE_PREFIX) + report.speed_error.value_or("");
}

}  // namespace site_assessment
