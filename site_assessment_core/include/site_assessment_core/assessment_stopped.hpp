#pragma once

#include <stdexcept>

namespace site_assessment {

// A run ended by its stop token. The checks that had finished were already
// handed to the progress observer; the run has no report.
class AssessmentStopped : public std::runtime_error {
  public:
    AssessmentStopped() : std::runtime_error("Assessment stopped") {}
};

}  // namespace site_assessment
