#include "site_assessment_core/assessment.hpp"

#include <exception>
#include <functional>
#include <future>

#include "records/stopping.hpp"
#include "site_assessment_core/environment_proxy.hpp"
#include "site_assessment_core/family_view.hpp"
#include "site_assessment_core/host_network.hpp"
#include "site_assessment_core/reachability.hpp"
#include "site_assessment_core/speedtest.hpp"

namespace site_assessment {

namespace {

// The speed test's figures or its error, as the report carries them.
void add_speed_test(AssessmentReport& report, const AssessmentProgress& progress,
                    const AssessmentOptions& options) {
    if (options.speedtest_route == SpeedtestRoute::environment) {
        report.speedtest_proxy = environment_https_proxy();
    }
    try {
        report.speed_results = run_public_speedtest(progress, options);
    } catch (const AssessmentStopped&) {
        throw;  // a stop is no speed error
    } catch (const SpeedtestError& error) {
        report.speed_error = error.what();
        report.speed_network_failures = error.network_failures();
    } catch (const std::exception& error) {
        report.speed_error = error.what();
    } catch (...) {
        // Whatever the failure, the report must still carry the speed error.
        report.speed_error = "";
    }
}

// The tunnel suites and the DNS test, each told as it starts and ends.
AssessmentReport run_checks(const std::string& hostname, const AssessmentProgress& progress,
                            const AssessmentOptions& options) {
    const std::stop_token& stop = options.stop;
    // A step that has begun is told so; a stop before it leaves it unstarted.
    const auto start_step = [&](AssessmentStep step, std::string_view target) {
        throw_if_stopped(stop);
        report_progress(progress, StepStarted{step, std::string(target)});
    };
    start_step(AssessmentStep::udp_suite, hostname);
    auto [udp_ok, udp_results] = run_udp_suite(hostname, options.ip, stop);
    report_progress(progress, UdpSuiteFinished{udp_ok, udp_results});
    start_step(AssessmentStep::tcp_suite, hostname);
    auto [tcp_ok, tcp_results] = run_tcp_suite(hostname, options.ip, stop);
    report_progress(progress, TcpSuiteFinished{tcp_ok, tcp_results});
    if (options.ip == AddressFamily::any) {
        add_untried_families(hostname, udp_results, tcp_results, stop);
    }
    start_step(AssessmentStep::dns_test, DNS_NAME);
    TestResult dns_result = run_dns_test(std::string(DNS_NAME), options.ip, stop);
    report_progress(progress, DnsTestFinished{dns_result});
    return AssessmentReport{udp_ok,
                            std::move(udp_results),
                            tcp_ok,
                            std::move(tcp_results),
                            std::move(dns_result),
                            std::nullopt,
                            std::nullopt};
}

}  // namespace

std::string_view gateway_for_region(std::string_view server_key) {
    for (const auto& [key, host] : SERVER_OPTIONS) {
        if (key == server_key) {
            return host;
        }
    }
    // An unknown key falls back to the first entry, so the table must not be empty.
    return SERVER_OPTIONS.front().second;
}

AssessmentReport run_assessment(const std::string& server_key) {
    return run_assessment(server_key, AssessmentProgress{});
}

AssessmentReport run_assessment(const std::string& server_key, const AssessmentProgress& progress) {
    return run_assessment(server_key, progress, AssessmentOptions{});
}

AssessmentReport run_assessment(const std::string& server_key, const AssessmentProgress& progress,
                                const AssessmentOptions& options) {
    const std::string hostname(gateway_for_region(server_key));
    if (!computer_has_family(options.ip)) {
        throw AddressFamilyUnavailable(options.ip);
    }
    const std::stop_token& stop = options.stop;
    HostNetwork host_network = read_host_network();
    throw_if_stopped(stop);
    // The connectivity check mostly waits on the network, as the checks do; made beside them, it
    // adds nothing to the run where they take longer (up to its whole time-out on a dead network).
    // A run that ends early waits for it, which a stop or its time-out keeps short.
    std::future<ConnectivityCheck> connectivity =
        std::async(std::launch::async, run_connectivity_check,
                   std::cref(options.connectivity_check_url), options.ip, std::cref(stop));
    AssessmentReport report = run_checks(hostname, progress, options);
    report.host_network = std::move(host_network);
    report.connectivity_check = connectivity.get();
    throw_if_stopped(stop);
    if (!options.speedtest) {
        report.speed_skipped = true;
        return report;
    }
    report_progress(progress, StepStarted{AssessmentStep::speed_test, {}});
    add_speed_test(report, progress, options);
    // A stop that came as the speed test ended still ends the run unreported.
    throw_if_stopped(stop);
    return report;
}

}  // namespace site_assessment
