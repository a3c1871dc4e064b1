#pragma once

#include <stop_token>

namespace site_assessment::cli {

// Turns Ctrl-C and Ctrl-Break on the console into a stop request; a second
// one, after the first asked for a stop, ends the process at once with 130.
// One at a time; made first in main.
class ConsoleStop {
  public:
    ConsoleStop();
    ~ConsoleStop();
    ConsoleStop(const ConsoleStop&) = delete;
    ConsoleStop& operator=(const ConsoleStop&) = delete;

    std::stop_token token() const { return source_.get_token(); }

  private:
    std::stop_source source_;
};

}  // namespace site_assessment::cli
