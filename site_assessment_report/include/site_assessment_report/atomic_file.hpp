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
// one, never a part: a temporary file in the same directory, flushed to disk,
// renamed over path, then the directory flushed too. The directory is opened
// once and every step works relative to it. Where the file system allows, the
// temporary file has no name until just before the rename; elsewhere it is
// ".NAME.tmp-XXXXXXXXXXXX" (unguessable) from the start. This user's
// temporary files for path older than an hour (left by a killed run) are
// removed first.
// A symbolic link at path is followed only when this user owns it and its
// directory and no other account can write that directory; then the file it
// points at is replaced and the link stays. Any other link is refused and
// nothing is written through it. A replaced file keeps its permissions, and
// its owner and group where we may set them; a new file gets the usual mode
// (0666 less umask). On failure the temporary file is removed and any old
// file stays as it was. Throws FileWriteError.
void write_file_atomically(const std::string& path, std::string_view content);

// The same with the names' unpredictable part from random_part (tests).
void write_file_atomically(const std::string& path, std::string_view content,
                           const TemporaryNameSource& random_part);

// Whether write_file_atomically could write path, asked before a long run
// so that a wrong folder shows at once: throws FileWriteError, as the write
// would, when the folder does not exist, path names a folder, or this user
// may not make files in it. Writes nothing.
void check_output_folder(const std::string& path);

// Removes the temporary files that writes in progress have named, and makes
// later writes fail: for a process that is about to end at once (a second
// signal). Safe to call from any thread.
void remove_unfinished_temporary_files();

}  // namespace site_assessment::report
