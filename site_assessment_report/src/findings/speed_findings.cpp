/*
 * Turns the speed test's outcome into findings. A skipped test or an error gives a single warning
 * and ends there, while a measured link can give several findings, one after another. An error is
 * explained by the first evidence that fits: the run-wide cause, then a proxy, then a cause that
 * all tried networks share, and last a suspected filter. Next steps are joined from fragments that
 * begin or end in mid-sentence, so their case and punctuation must fit together.
 */
#include "findings/speed_findings.hpp"

#include <algorithm>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "findings/camera_rounding.hpp"
#include "findings/cause_finding.hpp"
#include "findings/finding_text.hpp"
#include "site_assessment_core/number_format.hpp"
#include "site_assessment_core/speedtest.hpp"
#include "site_assessment_report/letter_case.hpp"
#include "site_assessment_report/loss_reading.hpp"
#include "site_assessment_report/presentation.hpp"
#include "site_assessment_report/run_link.hpp"

namespace site_assessment {

namespace {

// Handed to loss_finding as the place to look, so it starts in lower case and has no full stop.
constexpr std::string_view WIFI_LOSS_PLACE =
    "the Wi-Fi first, since this run went over it (the radio is the likely place: distance, "
    "walls, interference), then the line and the router";

void add_slow_upload_finding(std::vector<Finding>& out, double upload) {
    // An upload of exactly the cloud rate is enough for one camera, so only a lower figure gives a
    // finding.
    if (upload >= CLOUD_MBPS_PER_CAMERA) {
        return;
    }
    // Two decimals: the shown one-decimal figure can round up to the threshold itself.
    std::string text = "The measured upload, " + format_fixed(upload, 2) + " Mbps, is below the " +
                       rate_text(CLOUD_MBPS_PER_CAMERA) +
                       " that one camera with cloud recording needs.";
    std::string next_step = "Plan cameras with edge recording only (" +
                            rate_text(EDGE_MBPS_PER_CAMERA) +
                            " each), or ask the site's internet provider for more upload "
                            "bandwidth.";
    // Below the edge rate, planning for edge recording would not work either, so the next step is
    // replaced while the text is extended. The nesting relies on the edge rate being the lower of
    // the two.
    if (upload < EDGE_MBPS_PER_CAMERA) {
        text += " It is even below the " + rate_text(EDGE_MBPS_PER_CAMERA) +
                " of one camera with edge recording only.";
        next_step =
            "Ask the site's internet provider for more upload bandwidth before installing cameras.";
    }
    out.push_back({Check::speed_test, Severity::error, std::move(text), std::move(next_step)});
}

// Every network the speed test tried failed for one of these causes.
bool speed_failures_all(const AssessmentReport& report,
                        std::initializer_list<std::string_view> causes) {
    const auto& failures = report.speed_network_failures;
    // An empty list must not count: all_of would be true and would give a reason without a single
    // failure to show it.
    return !failures.empty() &&
           std::all_of(failures.begin(), failures.end(), [causes](const auto& failure) {
               return std::find(causes.begin(), causes.end(), failure.cause) != causes.end();
           });
}

// Why every network failed and what to check, where their failures show it.
struct FailureReason {
    // Starts with a colon, as it is appended straight to the sentence that says the test failed.
    std::string why;
    // Ends in a semicolon and a space, to run on into UNKNOWN_CAMERAS, which starts in lower case.
    std::string next_step;
};

std::optional<FailureReason> shown_failure_reason(const AssessmentReport& report) {
    // The narrower set goes first. Three lookup failures would match the next test as well and be
    // told as a missing route; two lookups and one route fail here and match there. A certificate
    // failure mixed with either matches no test, so no reason is given.
    if (speed_failures_all(report, {speedtest_failure_cause::LOOKUP})) {
        return FailureReason{": the speed-test services' names did not resolve.",
                             "Check that this computer's DNS resolves public names, then run the "
                             "assessment again; "};
    }
    if (speed_failures_all(report,
                           {speedtest_failure_cause::LOOKUP, speedtest_failure_cause::ROUTE})) {
        return FailureReason{": this computer has no route to the speed-test services.",
                             "Check that this computer has a default gateway to the internet, "
                             "then run the assessment again; "};
    }
    if (speed_failures_all(report, {speedtest_failure_cause::CERTIFICATE})) {
        return FailureReason{
            ": the speed-test services showed certificates that are not "
            "theirs, so something on the way intercepts HTTPS.",
            "Ask the site's IT whether a web filter or proxy inspects HTTPS to "
            "public speed-test services, then run the assessment again; "};
    }
    return std::nullopt;
}

const std::string UNKNOWN_CAMERAS = "until then the number of cameras the link carries is unknown.";

// How to run again past the environment's proxy, as the front end offers it:
// the command line has an option, the window takes its environment.
std::string direct_path_step(const EnvironmentProxy& proxy, FrontEnd front_end) {
    // Begins in lower case for use after "or"; add_proxy_finding raises the first letter to open a
    // sentence with it.
    return front_end == FrontEnd::command_line
               ? "run the assessment again with --proxy none"
               : "start the tool again without " + proxy.variable + " in its environment";
}

// A speed test that failed: what failed, and a guess at a filter only where
// nothing else explains it.
Finding speed_error_finding(const AssessmentReport& report, NetworkCause cause,
                            FrontEnd front_end) {
    // The caller must have checked that speed_error is set. It may still be an empty string, and
    // then the sentence goes without the bracketed error.
    const std::string& error = *report.speed_error;
    const std::string failed = error.empty()
                                   ? std::string("The speed test could not measure the link")
                                   : "The speed test could not measure the link (" + error + ")";
    const auto warning = [](std::string text, std::string next_step) {
        return Finding{Check::speed_test, Severity::warning, std::move(text), std::move(next_step)};
    };
    // A known cause outranks the proxy and the guess at a filter. The next step stays empty, since
    // the text refers the reader to the cause.
    if (cause != NetworkCause::none) {
        return warning(failed + ": see " + cause_reference(cause) + ".", "");
    }
    // This comes before the shared failure reasons because, with a proxy in between, failures may
    // be the proxy's doing and not that of this computer's DNS or route.
    if (report.speedtest_proxy) {
        const EnvironmentProxy& proxy = *report.speedtest_proxy;
        return warning(
            failed + ", going through the proxy " + proxy.url + " that " + proxy.variable +
                " names.",
            "Check that the proxy lets HTTPS to public speed-test services through, or " +
                direct_path_step(proxy, front_end) + " to measure the direct path; " +
                UNKNOWN_CAMERAS);
    }
    if (const auto reason = shown_failure_reason(report)) {
        return warning(failed + reason->why, reason->next_step + UNKNOWN_CAMERAS);
    }
    return warning(
        (error.empty() ? std::string("The speed test could not measure the link.")
                       : sentence("The speed test could not measure the link: " + error)) +
            " Outbound HTTPS to public speed-test services is probably blocked or "
            "filtered.",
        "Ask the site's IT whether a web filter or proxy blocks public speed-test "
        "services, then run the assessment again; " +
            UNKNOWN_CAMERAS);
}

// The speed test measured through a proxy, while the cameras' tunnel goes direct.
void add_proxy_finding(std::vector<Finding>& out, const AssessmentReport& report,
                       FrontEnd front_end) {
    // Results are required here, as a test that failed behind a proxy is worded by
    // speed_error_finding.
    if (!report.speed_results || !report.speedtest_proxy) {
        return;
    }
    const EnvironmentProxy& proxy = *report.speedtest_proxy;
    const std::string step = direct_path_step(proxy, front_end);
    // "run the assessment again with --proxy none" becomes "Run the assessment again with --proxy
    // none to measure the direct path the cameras take." Splitting after one byte relies on a step
    // that is not empty and starts with a plain ASCII letter, as both texts of direct_path_step
    // do.
    std::string next_step = report::upper_case(step.substr(0, 1)) + step.substr(1) +
                            " to measure the direct path the cameras take.";
    out.push_back({Check::speed_test, Severity::warning,
                   "The speed test went through the proxy " + proxy.url + " that " +
                       proxy.variable +
                       " names, so it measured the path through the proxy; the cameras' tunnel "
                       "goes direct, over UDP or TCP.",
                   std::move(next_step)});
}

}  // namespace

void add_speed_findings(std::vector<Finding>& out, const AssessmentReport& report,
                        NetworkCause cause, FrontEnd front_end) {
    // The order decides: a skipped test gives this one finding even if an error or results are
    // also set.
    if (report.speed_skipped) {
        out.push_back({Check::speed_test, Severity::warning,
                       "The speed test was skipped, so the link's speed was not measured.",
                       "Run the assessment with the speed test before planning cameras with "
                       "cloud recording; until then the number of cameras the link carries is "
                       "unknown."});
        return;
    }
    if (report.speed_error) {
        const std::string& error = *report.speed_error;
        // A build without the client is known by this exact error text. It must be caught before
        // speed_error_finding, which could blame a proxy or a filter for it.
        if (error == SPEEDTEST_NOT_INSTALLED) {
            out.push_back({Check::speed_test, Severity::warning,
                           "This build has no speed-test client, so the link's speed was not "
                           "measured.",
                           "Install the package with the speed-test client, or measure the "
                           "upload another way before planning cameras with cloud recording."});
            return;
        }
        out.push_back(speed_error_finding(report, cause, front_end));
        return;
    }
    // Neither skipped, failed nor measured leaves nothing to report. Past this point speed_results
    // can be dereferenced.
    if (!report.speed_results) {
        return;
    }
    add_proxy_finding(out, report, front_end);
    add_slow_upload_finding(out, report.speed_results->upload_mbps_raw);
    if (auto rounded = camera_rounding_finding(*report.speed_results)) {
        out.push_back(std::move(*rounded));
    }
    // Where the run went over Wi-Fi the radio is the likely place.
    auto loss = went_over_wifi(report)
                    ? loss_finding(*report.speed_results, std::string(WIFI_LOSS_PLACE))
                    : loss_finding(*report.speed_results);
    // There may be no loss to report, even over Wi-Fi; the place passed above does not by itself
    // make a finding.
    if (loss) {
        out.push_back(std::move(*loss));
    }
}

}  // namespace site_assessment
