/*
 * Renders an assessment as one JSON document, either in full from a RunView or in a short form for
 * a run that an error ended. Small converters each turn one record or list into a Json value, and
 * report_json and failed_run_json place those values under fixed keys and serialise the result
 * through dumped. An unset optional keeps its key and becomes null; only the options key is added
 * conditionally. Keys come out in the order they are written here, since ordered_json keeps
 * insertion order.
 */
#include "site_assessment_report/report_json.hpp"

#include <nlohmann/json.hpp>

#include "site_assessment_core/network_link.hpp"
#include "site_assessment_report/run_options_text.hpp"

namespace site_assessment::report {

namespace {

using Json = nlohmann::ordered_json;

// Turns an unset optional into JSON null and a set one into its value, so a measured 0 stays 0 and
// cannot be confused with no measurement. Both branches name Json because the conditional operator
// needs one common type.
template <typename T>
Json or_null(const std::optional<T>& value) {
    return value ? Json(*value) : Json(nullptr);
}

Json families_json(const std::vector<FamilyResult>& families) {
    // Starting from an explicit array matters for empty input: a default-constructed Json is null,
    // so without a push_back it would be written as null instead of [].
    Json list = Json::array();
    for (const FamilyResult& entry : families) {
        list.push_back(Json{{"family", std::string(family_name(entry.family))},
                            {"address", entry.address},
                            {"status", entry.status},
                            {"latency_ms", or_null(entry.latency_ms)}});
    }
    return list;
}

// An overload for plain strings, where empty stands for absent. Template deduction ignores
// conversions, so a std::string argument can only land here, while an optional string goes to the
// template and, if set but empty, stays an empty string.
Json or_null(const std::string& text) { return text.empty() ? Json(nullptr) : Json(text); }

// Serves the UDP and TCP lists as well as the single DNS result, so all three share one shape. A
// test without a port gets a null port, and one without per-family results gets an empty families
// array.
Json result_json(const TestResult& result) {
    return Json{{"kind", result.kind},
                {"target", result.target},
                {"port", or_null(result.port)},
                {"status", result.status},
                {"ok", result.ok},
                {"latency_ms", or_null(result.latency_ms)},
                {"message", result.message},
                {"details", result.details},
                {"addresses_tried", result.addresses_tried},
                {"families", families_json(result.families)}};
}

Json results_json(const std::vector<TestResult>& results) {
    Json list = Json::array();
    for (const auto& result : results) {
        list.push_back(result_json(result));
    }
    return list;
}

// Null means no loss figure exists for this direction, which differs from an object whose ratio is
// 0.
Json loss_json(const std::optional<LossFigure>& loss) {
    if (!loss) {
        return nullptr;
    }
    return Json{{"ratio", loss->ratio},
                {"method", loss->method},
                {"counted", loss->counted},
                {"lossy", loss->lossy}};
}

Json speed_json(const std::optional<SpeedView>& view) {
    if (!view) {
        return nullptr;
    }
    const SpeedResults& speed = view->figures;
    return Json{{"ping", speed.ping},
                {"download", speed.download},
                {"upload", speed.upload},
                {"server", speed.server},
                {"upload_mbps_raw", speed.upload_mbps_raw},
                {"network", speed.network},
                {"jitter_ms", or_null(speed.jitter_ms)},
                {"ping_low_ms", or_null(speed.ping_low_ms)},
                {"ping_high_ms", or_null(speed.ping_high_ms)},
                {"download_loss", loss_json(speed.download_loss)},
                {"upload_loss", loss_json(speed.upload_loss)},
                {"download_latency_ms", or_null(speed.download_latency_ms)},
                {"upload_latency_ms", or_null(speed.upload_latency_ms)},
                {"download_latency_at_least", speed.download_latency_at_least},
                {"upload_latency_at_least", speed.upload_latency_at_least},
                {"download_latency_note", or_null(speed.download_latency_note)},
                {"upload_latency_note", or_null(speed.upload_latency_note)},
                {"server_address", or_null(speed.server_address)},
                {"server_family", or_null(view->server_family)},
                {"download_bytes", speed.download_bytes},
                {"upload_bytes", speed.upload_bytes}};
}

Json network_failures_json(const std::vector<SpeedtestNetworkFailure>& failures) {
    Json list = Json::array();
    for (const auto& failure : failures) {
        list.push_back(Json{{"network", failure.network},
                            {"error", failure.error},
                            {"cause", or_null(failure.cause)}});
    }
    return list;
}

// Takes the same optional as speed_json, so capacity and speed_results are null together and the
// camera counts do not appear without the figures behind them.
Json capacity_json(const std::optional<SpeedView>& speed) {
    if (!speed) {
        return nullptr;
    }
    return Json{{"cloud", speed->capacity.cloud}, {"edge", speed->capacity.edge}};
}

Json host_network_json(const std::optional<HostNetwork>& network) {
    if (!network) {
        return nullptr;
    }
    return Json{{"address_families", family_names(network->address_families)},
                {"route_families", family_names(network->route_families)},
                {"dns_servers", network->dns_servers}};
}

Json connectivity_check_json(const std::optional<ConnectivityCheck>& check) {
    if (!check) {
        return nullptr;
    }
    return Json{{"url", check->url},
                {"outcome", check->outcome},
                {"http_status", or_null(check->http_status)},
                {"location", or_null(check->location)},
                {"addresses", check->addresses},
                {"error", or_null(check->error)}};
}

Json proxy_json(const std::optional<EnvironmentProxy>& proxy) {
    if (!proxy) {
        return nullptr;
    }
    return Json{{"variable", proxy->variable}, {"url", proxy->url}};
}

Json link_json(const RunLink& link) {
    // A RunLink holds the family, destination and local address beside the NetworkLink that
    // describes the device; both levels are flattened into one object here. Fields such as ssid
    // and signal_dbm are null when unset.
    const NetworkLink& device = link.link;
    return Json{{"family", family_name(link.family)},
                {"destination", or_null(link.destination)},
                {"local_address", or_null(link.local_address)},
                {"interface", device.interface_name},
                {"kind", link_kind_key(device.kind)},
                {"tunnel", or_null(device.tunnel)},
                {"driver", or_null(device.driver)},
                {"ssid", or_null(device.ssid)},
                {"signal_dbm", or_null(device.signal_dbm)},
                {"signal_percent", or_null(device.signal_percent)},
                {"link_mbps", or_null(device.link_mbps)}};
}

Json links_json(const std::vector<RunLink>& links) {
    Json list = Json::array();
    for (const RunLink& link : links) {
        list.push_back(link_json(link));
    }
    return list;
}

Json findings_json(const std::vector<Finding>& findings) {
    Json list = Json::array();
    for (const Finding& finding : findings) {
        // next_step is written as it is, so a finding without one has an empty string here and not
        // null.
        list.push_back(Json{{"check", check_key(finding.check)},
                            {"severity", severity_word(finding.severity)},
                            {"text", finding.text},
                            {"next_step", finding.next_step}});
    }
    return list;
}

// The run's start is its end less its duration, both from the report's context.
Json run_json(const ReportContext& context, double run_seconds) {
    // The cast turns fractional seconds into the clock's own ticks, cutting any remainder; without
    // it the subtraction would give a time point counted in double. A run of 12.5 s that finished
    // at 10:00:30 started at 10:00:17.5.
    const auto started_at =
        context.finished_at - std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                  std::chrono::duration<double>(run_seconds));
    return Json{{"started_at", iso8601_time_text(started_at)},
                {"duration_s", run_seconds},
                {"program_version", context.program_version},
                {"hostname", context.computer_name}};
}

Json options_json(const RunOptions& options, const std::optional<std::string>& server_choice) {
    return Json{{"network", options.network},        {"ip", or_null(options.ip)},
                {"speedtest", options.speedtest},    {"proxy", options.proxy},
                {"server", or_null(options.server)}, {"server_choice", or_null(server_choice)}};
}

std::string dumped(const Json& document) {
    // Indents by two spaces and leaves UTF-8 text as it is instead of escaping it to ASCII. The
    // replace handler puts U+FFFD in place of invalid UTF-8; the default handler would throw, and
    // one bad byte in a host name or an error message would cost the whole report.
    return document.dump(2, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

std::string report_json(const RunView& view) {
    const AssessmentReport& report = view.report;
    Json document{
        {"run", run_json(view.context, view.run_seconds)},
        {"region", view.context.region},
        {"gateway", view.context.gateway},
        {"udp_ok", view.udp.pass},
        {"udp_detail", view.udp.detail},
        {"udp_results", results_json(report.udp_results)},
        {"tcp_ok", view.tcp.pass},
        {"tcp_detail", view.tcp.detail},
        {"tcp_results", results_json(report.tcp_results)},
        {"dns_ok", view.dns.pass},
        {"dns_detail", view.dns.detail},
        {"dns_result", result_json(report.dns_result)},
        {"overall_ok", view.overall_pass},
        {"speed_skipped", report.speed_skipped},
        {"speed_results", speed_json(view.speed)},
        {"speed_error", or_null(report.speed_error)},
        {"speed_network_failures", network_failures_json(report.speed_network_failures)},
        {"capacity", capacity_json(view.speed)},
        {"capacity_text", view.capacity_text},
        {"network_cause", or_null(std::string(cause_key(view.cause)))},
        {"host_network", host_network_json(report.host_network)},
        {"connectivity_check", connectivity_check_json(report.connectivity_check)},
        {"speedtest_proxy", proxy_json(report.speedtest_proxy)},
        {"link", view.link ? link_json(*view.link) : Json(nullptr)},
        {"link_text", or_null(view.link_text)},
        {"links", links_json(report.links)},
        {"findings", findings_json(view.findings)},
    };
    // The key is not in the document yet, so operator[] appends it at the end; without options
    // there is no key at all, not a null.
    if (view.context.options) {
        document["options"] = options_json(*view.context.options, server_choice(view));
    }
    return dumped(document);
}

std::string failed_run_json(const ReportContext& context, double run_seconds,
                            std::string_view error) {
    // Shares run, region, gateway and overall_ok with the full report, so a consumer can test
    // overall_ok in either form; run_error appears only in this one.
    Json document{{"run", run_json(context, run_seconds)},
                  {"region", context.region},
                  {"gateway", context.gateway},
                  {"overall_ok", false},
                  {"run_error", error}};
    if (context.options) {
        // A failed run has no view to work out a server choice from, so that key is written as
        // null.
        document["options"] = options_json(*context.options, std::nullopt);
    }
    return dumped(document);
}

}  // namespace site_assessment::report
