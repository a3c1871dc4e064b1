#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace site_assessment::report {

// A file could not be written; what() names the file and the reason.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Writes content to path so that readers see the old file or the whole new
// one, never a part: a temporary file in the same directory, flushed to disk,
// then renamed over path. On failure the temporary file is removed and any
// old file stays as it was. New files get the usual mode (0666 less umask).
// Throws FileWriteError.
void write_file_atomically(const std::string& path, std::string_view content);

}  // namespace site_assessment::report
