#pragma once

#include <functional>
#include <string>

namespace site_assessment::report {

// Temporary files that carry a name in their directory but are not yet renamed
// into place. The steps that give or take such a name run under one lock, so
// that remove_unfinished_temporary_files() (a second signal) sees every one.

// Runs give_name (0 or an errno value); when it succeeds, directory_fd/name is
// remembered as unfinished. ECANCELED once the process is being ended.
int name_unfinished(int directory_fd, const std::string& name,
                    const std::function<int()>& give_name);

// Runs take_name (0 or an errno value: a rename into place or an unlink);
// when it succeeds, directory_fd/name is forgotten.
int finish_unfinished(int directory_fd, const std::string& name,
                      const std::function<int()>& take_name);

}  // namespace site_assessment::report
