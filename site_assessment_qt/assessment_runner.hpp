#pragma once

#include <concepts>
#include <functional>
#include <stop_token>
#include <string>
#include <utility>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

// What the worker calls on the pool thread, with the observer that passes the
// run's progress on to the window and the token that stops the run. The
// program runs the engine; tests inject a stand-in so that no probe leaves the
// machine. A stand-in that takes no token cannot be stopped early: a stop then
// only leaves its late outcome unheard.
class AssessmentRunner {
  public:
    using Call = std::function<site_assessment::AssessmentReport(
        const std::string& server_key, const site_assessment::AssessmentProgress& progress,
        std::stop_token stop)>;

    AssessmentRunner() = default;

    template <typename Runner>
    requires(!std::same_as<Runner, AssessmentRunner>) &&
        std::invocable<Runner&, const std::string&, const site_assessment::AssessmentProgress&,
                       std::stop_token> AssessmentRunner(Runner runner)
        : call(std::move(runner)) {}

    template <typename Runner>
    requires std::invocable<Runner&, const std::string&,
                            const site_assessment::AssessmentProgress&> &&
        (!std::invocable<Runner&, const std::string&, const site_assessment::AssessmentProgress&,
                         std::stop_token>)AssessmentRunner(Runner runner)
        : call([runner = std::move(runner)](const std::string& server_key,
                                            const site_assessment::AssessmentProgress& progress,
                                            std::stop_token) mutable {
              return runner(server_key, progress);
          }) {}

    site_assessment::AssessmentReport operator()(
        const std::string& server_key, const site_assessment::AssessmentProgress& progress,
        std::stop_token stop) const {
        return call(server_key, progress, std::move(stop));
    }

  private:
    Call call;
};

inline site_assessment::AssessmentReport run_engine_assessment(
    const std::string& server_key, const site_assessment::AssessmentProgress& progress,
    std::stop_token stop) {
    site_assessment::AssessmentOptions options;
    options.stop = std::move(stop);
    return site_assessment::run_assessment(server_key, progress, options);
}
