#pragma once

#include <concepts>
#include <functional>
#include <string>
#include <utility>

#include "site_assessment_core/assessment.hpp"
#include "site_assessment_core/assessment_options.hpp"
#include "site_assessment_core/progress.hpp"
#include "site_assessment_core/records.hpp"

namespace site_assessment {

// What a front end calls for one run, in run_assessment's order: the engine by
// default; tests inject a stand-in so that no probe leaves the machine. A
// stand-in that takes no options cannot be stopped early: a stop then only
// leaves its late outcome unheard.
class AssessmentRunner {
  public:
    using Call = std::function<AssessmentReport(const std::string& server_key,
                                                const AssessmentProgress& progress,
                                                const AssessmentOptions& options)>;

    AssessmentRunner()
        : call([](const std::string& server_key, const AssessmentProgress& progress,
                  const AssessmentOptions& options) {
              return run_assessment(server_key, progress, options);
          }) {}

    template <typename Runner>
    requires(!std::same_as<Runner, AssessmentRunner>) &&
        std::invocable<Runner&, const std::string&, const AssessmentProgress&,
                       const AssessmentOptions&> AssessmentRunner(Runner runner)
        : call(std::move(runner)) {}

    template <typename Runner>
    requires std::invocable<Runner&, const std::string&, const AssessmentProgress&> &&
        (!std::invocable<Runner&, const std::string&, const AssessmentProgress&,
                         const AssessmentOptions&>)AssessmentRunner(Runner runner)
        : call([runner = std::move(runner)](
                   const std::string& server_key, const AssessmentProgress& progress,
                   const AssessmentOptions&) mutable { return runner(server_key, progress); }) {}

    AssessmentReport operator()(const std::string& server_key, const AssessmentProgress& progress,
                                const AssessmentOptions& options) const {
        return call(server_key, progress, options);
    }

  private:
    Call call;
};

}  // namespace site_assessment
