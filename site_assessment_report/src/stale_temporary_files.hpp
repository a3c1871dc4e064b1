#pragma once

#include <string>

namespace site_assessment::report {

// Removes this user's temporary files for `name` in the directory
// (".NAME.tmp-*", regular files) that are older than an hour: what a killed
// run or a power cut left behind. Best effort; errors are ignored.
void remove_stale_temporary_files(int directory_fd, const std::string& name);

// The start of every temporary file's name for `name`.
std::string temporary_name_prefix(const std::string& name);

}  // namespace site_assessment::report
