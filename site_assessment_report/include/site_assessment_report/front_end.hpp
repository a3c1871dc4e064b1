#pragma once

namespace site_assessment {

// Which front end a run's view is for: a next step that names a setting
// names it as that front end offers it.
enum class FrontEnd { command_line, window };

}  // namespace site_assessment
