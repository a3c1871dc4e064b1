#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace site_assessment::report {

// A file could not be written; what() names the file and the reason.
class FileWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Gives the unpredictable part of a temporary file's name.
using TemporaryNameSource = std::function<std::string()>;

// Writes content to path so that readers see the old file or the whole new
// one, never a part: a temporary file with an unguessable name
// (".NAME.tmp-XXXXXXXXXXXX") in the same directory, flushed to disk, renamed
// over path, then the directory flushed too. A path that is a symbolic link
// keeps the link: the file it points at is replaced, in that file's
// directory. A replaced file keeps its permissions, and its owner and group
// where we may set them; a new file gets the usual mode (0666 less umask).
// On failure the temporary file is removed and any old file stays as it was.
// Throws FileWriteError.
void write_file_atomically(const std::string& path, std::string_view content);

// The same with the names' unpredictable part from random_part (tests).
void write_file_atomically(const std::string& path, std::string_view content,
                           const TemporaryNameSource& random_part);

}  // namespace site_assessment::report
