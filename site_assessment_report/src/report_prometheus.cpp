/*
 * Writes a run's results in the Prometheus text format, every metric a gauge labelled with the
 * run's region and gateway. Family puts a metric's header lines into the shared output string and
 * then its samples, and the add_ functions append the families of one topic each. Output only
 * grows at the end, so a family's samples must all be written before the next Family is created.
 * An unset optional measurement leaves its sample out instead of writing 0. A failed run gets just
 * the families from add_run.
 */
#include "site_assessment_report/report_prometheus.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "site_assessment_core/network_link.hpp"
#include "site_assessment_core/records.hpp"
#include "site_assessment_report/letter_case.hpp"

namespace site_assessment::report {

namespace {

using Labels = std::vector<std::pair<std::string, std::string>>;

constexpr double MILLISECONDS_PER_SECOND = 1000.0;
// Prometheus counts data in its base unit, bytes (promtool rejects bits).
constexpr double BYTES_PER_MEGABIT = 1'000'000.0 / 8;

// Fifteen significant digits at most, whatever the locale: unit conversions
// such as 23.4 ms to 0.0234 s then read as written, not as 0.023399999999999997.
constexpr int SAMPLE_DIGITS = 15;

// The special values are spelled out by hand: to_chars would write nan and inf, while the text
// format names NaN, +Inf and -Inf.
std::string sample_value(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "+Inf" : "-Inf";
    }
    // The longest result needs 22 characters: a sign, 15 digits, a point and an exponent such as
    // e-308. With 32 there is room to spare, and the error branch below is only a fallback.
    std::array<char, 32> text{};
    // General format drops trailing zeros, so 1 is written as 1 and 0.7 as 0.7. A value of 1e15 or
    // more goes to exponent form, rounded to 15 digits.
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value,
                                            std::chars_format::general, SAMPLE_DIGITS);
    return error == std::errc() ? std::string(text.data(), end) : "NaN";
}

// Label values escape backslash, double quote and line feed.
std::string label_value(std::string_view text) {
    // Going byte by byte is enough for UTF-8, because the three escaped characters are ASCII and
    // never occur inside a multi-byte character. A raw quote or line feed would end the value or
    // the line early and make the output unparsable.
    std::string escaped;
    for (const char c : text) {
        if (c == '\\') {
            escaped += "\\\\";
        } else if (c == '"') {
            escaped += "\\\"";
        } else if (c == '\n') {
            escaped += "\\n";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

// One metric family: HELP and TYPE once, then its samples.
class Family {
  public:
    // The header is written at construction, so a Family that gets no sample leaves a bare header;
    // this is why optional metrics are tested before one is made. The help text goes in unescaped
    // and must hold no line feed or backslash. The output string is held by reference and must
    // outlive the object.
    Family(std::string& out, std::string_view name, std::string_view help)
        : out_(out), name_(name) {
        out_ += "# HELP " + name_ + " " + std::string(help) + "\n";
        out_ += "# TYPE " + name_ + " gauge\n";
    }

    // Writes one line, such as name{region="a",gateway="b"} 1, and leaves the braces out when
    // there are no labels. Only the values are escaped, so label names must already be valid.
    void sample(const Labels& labels, double value) {
        out_ += name_;
        if (!labels.empty()) {
            out_ += '{';
            for (std::size_t i = 0; i < labels.size(); ++i) {
                out_ += (i > 0 ? "," : "") + labels[i].first + "=\"" +
                        label_value(labels[i].second) + "\"";
            }
            out_ += '}';
        }
        out_ += " " + sample_value(value) + "\n";
    }

  private:
    std::string& out_;
    std::string name_;
};

Labels with(Labels labels, std::initializer_list<std::pair<std::string, std::string>> more) {
    // labels is the function's own copy, so the shared base set stays as it was and can be
    // extended again for the next sample. Duplicates are not checked for, and a repeated label
    // name makes a sample invalid.
    labels.insert(labels.end(), more);
    return labels;
}

double seconds_of(double milliseconds) { return milliseconds / MILLISECONDS_PER_SECOND; }

// What stood in the way of the whole run, and whether the speed test went through a proxy.
void add_network_cause(std::string& out, const Labels& site, const RunView& view) {
    const NetworkCause found = view.cause;
    Family(out, "site_assessment_network_intercepted",
           "Whether the network showed a login page (1) or not (0): then the checks measured "
           "the login page, not the site's firewall.")
        .sample(site, found == NetworkCause::login_page ? 1 : 0);
    Family cause(out, "site_assessment_network_cause",
                 "Whether this cause stood in the way of the whole run (1) or not (0).");
    // A sample for each listed cause keeps all three series present in a completed run, with at
    // most one at 1. When the cause is resolver the values are offline 0, resolver 1, login_page
    // 0; with none of these causes all three are 0.
    for (const NetworkCause each :
         {NetworkCause::offline, NetworkCause::resolver, NetworkCause::login_page}) {
        cause.sample(with(site, {{"cause", std::string(cause_key(each))}}), found == each ? 1 : 0);
    }
    Family(out, "site_assessment_speedtest_proxied",
           "Whether the speed test went through a proxy the environment names (1) or direct (0).")
        .sample(site, view.proxy ? 1 : 0);
}

// The interface the run went out by, and what was read of its radio.
void add_link(std::string& out, const Labels& site, const RunView& view) {
    if (!view.link) {
        return;
    }
    const NetworkLink& link = view.link->link;
    const Labels device = with(site, {{"interface", link.interface_name}});
    Family(out, "site_assessment_link_info",
           "The interface the run went out by and its kind: wired, wifi, vpn, mobile, loopback or "
           "unknown (always 1).")
        .sample(with(site, {{"kind", std::string(link_kind_key(link.kind))},
                            {"interface", link.interface_name}}),
                1);
    if (link.signal_dbm) {
        Family(out, "site_assessment_wifi_signal_dbm", "The Wi-Fi signal as the radio read it.")
            .sample(device, *link.signal_dbm);
    }
    if (link.signal_percent) {
        // Scaled to a ratio, so 70 percent is written as 0.7; dividing by 100.0 keeps the fraction
        // whatever number type the field has.
        Family(out, "site_assessment_wifi_signal_ratio",
               "The Wi-Fi signal quality as Windows gives it, from 0 to 1.")
            .sample(device, *link.signal_percent / 100.0);
    }
    if (link.link_mbps) {
        Family(out, "site_assessment_wifi_link_bits_per_second",
               "The Wi-Fi link's transmit rate as the radio read it.")
            .sample(device, *link.link_mbps * 1e6);
    }
}

// Latencies only of tests that were answered: the time a failure or a time-out
// took would read on a dashboard as a fast or a slow peer. No samples, no family.
void add_latencies(std::string& out, std::string_view name, std::string_view help,
                   const std::vector<std::pair<Labels, std::optional<double>>>& answered) {
    // Family writes its header when constructed, so it is held back until the first set value
    // turns up.
    std::optional<Family> family;
    for (const auto& [labels, milliseconds] : answered) {
        if (milliseconds) {
            if (!family) {
                family.emplace(out, name, help);
            }
            family->sample(labels, seconds_of(*milliseconds));
        }
    }
}

void add_ports(std::string& out, const Labels& site, const AssessmentReport& report) {
    std::vector<const TestResult*> probes;
    for (const auto* results : {&report.udp_results, &report.tcp_results}) {
        for (const TestResult& result : *results) {
            probes.push_back(&result);
        }
    }
    // A result without a port gets an empty port label, which Prometheus treats the same as no
    // label.
    const auto port_labels = [&site](const TestResult& result) {
        return with(site, {{"protocol", lower_case(result.kind)},
                           {"port", result.port ? std::to_string(*result.port) : ""}});
    };
    Family reachable(
        out, "site_assessment_port_reachable",
        "Whether the tunnel gateway answered the handshake on the port (1) or not (0).");
    for (const TestResult* result : probes) {
        reachable.sample(port_labels(*result), result->status == probe_status::REACHABLE ? 1 : 0);
    }
    // Answered ports are gathered here and written in one go, so that the latency samples follow
    // their own header and do not land among the reachability ones. A reachable port without a
    // latency is gathered too, and add_latencies skips it.
    std::vector<std::pair<Labels, std::optional<double>>> answered;
    for (const TestResult* result : probes) {
        if (result->status == probe_status::REACHABLE) {
            answered.emplace_back(port_labels(*result), result->latency_ms);
        }
    }
    add_latencies(out, "site_assessment_port_latency_seconds",
                  "Time from the start of the port's test until the gateway's handshake answer; "
                  "only for ports that answered.",
                  answered);

    // These label sets are built once and serve both families below. Family and address join the
    // port's labels so that one port tried over two address families gives distinct series;
    // without them the samples would be duplicates.
    std::vector<std::pair<Labels, const FamilyResult*>> by_family;
    for (const TestResult* result : probes) {
        for (const FamilyResult& entry : result->families) {
            by_family.emplace_back(
                with(port_labels(*result), {{"family", std::string(family_name(entry.family))},
                                            {"address", entry.address}}),
                &entry);
        }
    }
    if (by_family.empty()) {
        return;
    }
    Family family_reachable(out, "site_assessment_port_family_reachable",
                            "Whether the tunnel gateway answered the handshake on the port over "
                            "the address family (1) or not (0).");
    for (const auto& [labels, entry] : by_family) {
        family_reachable.sample(labels, entry->status == probe_status::REACHABLE ? 1 : 0);
    }
    // The vector is reused, so the per-port entries must go first or they would appear again under
    // the per-family metric.
    answered.clear();
    for (const auto& [labels, entry] : by_family) {
        if (entry->status == probe_status::REACHABLE) {
            answered.emplace_back(labels, entry->latency_ms);
        }
    }
    add_latencies(out, "site_assessment_port_family_latency_seconds",
                  "Time until the gateway's handshake answer on the port over the address family; "
                  "only for families that answered.",
                  answered);
}

// Absent, not 0, for a direction whose loss the system did not count.
void add_loss(std::string& out, const Labels& labels, const SpeedResults& speed) {
    if (!speed.download_loss && !speed.upload_loss) {
        return;
    }
    Family loss(out, "site_assessment_speedtest_loss_ratio",
                "Share of the speed test's packets lost on the way in each direction, from its "
                "connections' own counters (method: what was counted).");
    for (const auto& [direction, figure] :
         {std::pair{"download", &speed.download_loss}, std::pair{"upload", &speed.upload_loss}}) {
        if (*figure) {
            loss.sample(with(labels, {{"direction", direction}, {"method", (*figure)->method}}),
                        (*figure)->ratio);
        }
    }
}

void add_speed(std::string& out, const Labels& site, const SpeedView& view) {
    const SpeedResults& speed = view.figures;
    const Labels labels = with(site, {{"network", speed.network}});
    // Writes a one-sample family converted to seconds, so 250 ms gives 0.25, or nothing at all
    // when the value is unset.
    const auto optional_seconds = [&](std::string_view name, std::string_view help,
                                      const std::optional<double>& milliseconds) {
        if (milliseconds) {
            Family(out, name, help).sample(labels, seconds_of(*milliseconds));
        }
    };
    optional_seconds("site_assessment_ping_seconds", "Ping to the chosen speed-test server.",
                     speed.ping_ms_raw);
    optional_seconds("site_assessment_jitter_seconds",
                     "Mean change between consecutive idle latency samples.", speed.jitter_ms);
    add_loss(out, labels, speed);
    optional_seconds("site_assessment_download_latency_seconds",
                     "Median latency while the download ran.", speed.download_latency_ms);
    optional_seconds("site_assessment_upload_latency_seconds",
                     "Median latency while the upload ran.", speed.upload_latency_ms);
    // Megabits times 125000 gives bytes, so 80 Mbit/s is written as 10000000. The download figure
    // is optional and may be left out; the upload figure is not, so its family is written for each
    // speed view.
    if (speed.download_mbps_raw) {
        Family(out, "site_assessment_download_bytes_per_second", "Measured download throughput.")
            .sample(labels, *speed.download_mbps_raw * BYTES_PER_MEGABIT);
    }
    Family(out, "site_assessment_upload_bytes_per_second", "Measured upload throughput.")
        .sample(labels, speed.upload_mbps_raw * BYTES_PER_MEGABIT);
    if (!speed.server_address.empty()) {
        Family(out, "site_assessment_speedtest_server_info",
               "The address family and address the speed test measured against.")
            .sample(
                with(labels, {{"family", view.server_family}, {"address", speed.server_address}}),
                1);
    }

    // The counts convert to double, which is exact up to 2 to the 53rd. The 15-digit output is the
    // tighter limit, so a count below 1e15 comes out in full.
    Family moved(out, "site_assessment_speedtest_bytes",
                 "Bytes the speed test moved in each direction, every network tried included.");
    moved.sample(with(labels, {{"direction", "download"}}),
                 static_cast<double>(speed.download_bytes));
    moved.sample(with(labels, {{"direction", "upload"}}), static_cast<double>(speed.upload_bytes));

    const CameraCounts& counts = view.cameras;
    Family cameras(out, "site_assessment_cameras",
                   "Estimated number of cameras the measured upload carries.");
    cameras.sample(with(labels, {{"recording", "cloud"}}), counts.cloud);
    cameras.sample(with(labels, {{"recording", "edge"}}), counts.edge);
}

Labels site_labels(const ReportContext& context) {
    return {{"region", context.region}, {"gateway", context.gateway}};
}

// What every run's file carries, whatever its end.
void add_run(std::string& out, const Labels& site, bool completed, const ReportContext& context,
             double run_seconds) {
    Family(out, "site_assessment_run_success",
           "Whether the run completed (1) or an error ended it (0).")
        .sample(site, completed ? 1 : 0);
    // Converting to double seconds keeps the fraction, but a present-day epoch time has ten digits
    // before the point, so the 15-digit output leaves five after it.
    const std::chrono::duration<double> since_epoch = context.finished_at.time_since_epoch();
    Family(out, "site_assessment_run_timestamp_seconds",
           "When the run ended, in seconds since the Unix epoch.")
        .sample(site, since_epoch.count());
    Family(out, "site_assessment_run_duration_seconds", "How long the whole run took.")
        .sample(site, run_seconds);
    if (const std::optional<RunOptions>& options = context.options) {
        // The settings travel as label values and the sample itself carries no information. An
        // unset ip is written as any, an unset server as an empty value.
        Family(out, "site_assessment_run_options",
               "The options the run was started with, as labels; always 1.")
            .sample(with(site, {{"network", options->network},
                                {"ip", options->ip.value_or("any")},
                                {"speedtest", options->speedtest},
                                {"proxy", options->proxy},
                                {"server", options->server.value_or("")}}),
                    1);
    }
}

}  // namespace

std::string report_prometheus(const RunView& view) {
    const AssessmentReport& report = view.report;
    const Labels site = site_labels(view.context);
    std::string out;

    // pass, check_pass and counted stay alive to the end of the function, yet each writes its
    // samples before the next is created; sampling one of them later would put the line under
    // another metric's header.
    Family pass(out, "site_assessment_pass",
                "Whether Tunnel UDP, Tunnel TCP and DNS all passed (1) or not (0).");
    pass.sample(site, view.overall_pass ? 1 : 0);

    Family check_pass(out, "site_assessment_check_pass",
                      "Whether the check passed (1) or not (0); the speed test passes when it "
                      "measured.");
    std::vector<std::pair<Check, bool>> checks{
        {Check::udp_suite, view.udp.pass},
        {Check::tcp_suite, view.tcp.pass},
        {Check::dns_test, view.dns.pass},
    };
    // A skipped speed test neither passed nor failed: it has no sample.
    if (view.speed_test_pass) {
        checks.emplace_back(Check::speed_test, *view.speed_test_pass);
    }
    for (const auto& [check, passed] : checks) {
        check_pass.sample(with(site, {{"check", std::string(check_key(check))}}), passed ? 1 : 0);
    }

    Family counted(out, "site_assessment_findings", "Findings of the run by severity.");
    // Each severity gets a sample even at zero, so two warnings and nothing else give error 0,
    // warning 2, note 0, and a series does not vanish when its findings clear.
    for (const Severity severity : {Severity::error, Severity::warning, Severity::note}) {
        const auto count =
            std::count_if(view.findings.begin(), view.findings.end(),
                          [severity](const Finding& f) { return f.severity == severity; });
        counted.sample(with(site, {{"severity", std::string(severity_word(severity))}}),
                       static_cast<double>(count));
    }

    add_network_cause(out, site, view);
    add_link(out, site, view);
    add_ports(out, site, report);
    // A one-entry list: when the DNS check failed, its latency is replaced by nullopt and
    // add_latencies writes neither header nor sample.
    add_latencies(out, "site_assessment_dns_lookup_seconds",
                  "Time the system resolver took to resolve the service's API host; only when it "
                  "resolved.",
                  {{site, view.dns.pass ? report.dns_result.latency_ms : std::nullopt}});
    if (view.speed) {
        add_speed(out, site, *view.speed);
    }
    // true means the run reached its end, whatever the checks found; failed checks show in
    // site_assessment_pass instead.
    add_run(out, site, true, view.context, view.run_seconds);
    return out;
}

// Writes no pass or check families at all, so a run that broke off shows as run_success 0 and not
// as failed checks.
std::string failed_run_prometheus(const ReportContext& context, double run_seconds) {
    std::string out;
    add_run(out, site_labels(context), false, context, run_seconds);
    return out;
}

}  // namespace site_assessment::report
