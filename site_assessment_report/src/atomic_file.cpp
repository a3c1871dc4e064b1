#include "site_assessment_report/atomic_file.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "output_location.hpp"
#include "stale_temporary_files.hpp"
#include "temporary_name.hpp"
#include "unfinished_files.hpp"

namespace site_assessment::report {

namespace {

// Random names practically never meet; a hundred in a row that do mean that
// something other than chance takes them.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw FileWriteError("could not write " + path + ": " + reason);
}

[[noreturn]] void fail(const std::string& path, int error_number) {
    fail(path, std::system_category().message(error_number));
}

// What a kernel or file system without unnamed temporary files answers.
bool lacks_unnamed_files(int error_number) {
    return error_number == EOPNOTSUPP || error_number == EISDIR || error_number == EINVAL;
}

// Owns the temporary file until it has been renamed into place. Where the
// file system allows, the file has no name while it is written, so nothing
// is left when the process ends early; it is named just before the rename.
// Elsewhere it is named from the start.
class TemporaryFile {
  public:
    TemporaryFile(const OutputLocation& output, const TemporaryNameSource& random_part)
        : directory_fd_(output.directory.fd()),
          prefix_(temporary_name_prefix(output.name)),
          random_part_(random_part) {
        // 0666 less the umask, as any new file gets.
        fd_ = ::openat(directory_fd_, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
        if (fd_ >= 0) {
            return;
        }
        if (!lacks_unnamed_files(errno)) {
            error_ = errno;
            return;
        }
        error_ = take_free_name([this](const std::string& name) {
            fd_ = ::openat(directory_fd_, name.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            return fd_ >= 0 ? 0 : errno;
        });
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close();
        if (!name_.empty()) {
            finish_unfinished(directory_fd_, name_, [this] {
                return ::unlinkat(directory_fd_, name_.c_str(), 0) == 0 ? 0 : errno;
            });
        }
    }

    // 0 when the file is open, else the errno value.
    int open_error() const { return error_; }

    // Takes the old file's permissions, and its owner and group where we may
    // set them: a collector that read the old file reads the new one.
    // 0 when done, else the errno value.
    int take_settings_of(const struct stat& old) {
        if (::fchown(fd_, old.st_uid, old.st_gid) != 0 && errno != EPERM) {
            return errno;
        }
        return ::fchmod(fd_, old.st_mode & 0777) == 0 ? 0 : errno;
    }

    // 0 when every byte is written and on disk, else the errno value.
    int write_all(std::string_view content) {
        while (!content.empty()) {
            const ssize_t written = ::write(fd_, content.data(), content.size());
            if (written < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return errno;
            }
            content.remove_prefix(static_cast<std::size_t>(written));
        }
        return ::fsync(fd_) == 0 ? 0 : errno;
    }

    // Gives the unnamed file a free temporary name: 0, EEXIST when none was
    // free, else the errno value. A file named from the start has one.
    int take_name() {
        return name_.empty()
                   ? take_free_name([this](const std::string& free) { return link_unnamed(free); })
                   : 0;
    }

    // 0 when the file now stands at name in the directory, else the errno value.
    int rename_to(const std::string& name) {
        if (const int error = close(); error != 0) {
            return error;
        }
        const int error = finish_unfinished(directory_fd_, name_, [&] {
            return ::renameat(directory_fd_, name_.c_str(), directory_fd_, name.c_str()) == 0
                       ? 0
                       : errno;
        });
        if (error == 0) {
            name_.clear();
        }
        return error;
    }

  private:
    // Gives the file a free random name with `give` (0 or an errno value);
    // EEXIST when every name tried was taken.
    template <typename Give>
    int take_free_name(const Give& give) {
        int error = EEXIST;
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS && error == EEXIST; ++attempt) {
            std::string name;
            try {
                name = prefix_ + random_part_();
            } catch (const std::system_error& random_error) {
                return random_error.code().value();
            }
            error = name_unfinished(directory_fd_, name, [&] { return give(name); });
            if (error == 0) {
                name_ = name;
            }
        }
        return error;
    }

    // Names the unnamed file. Linking the descriptor itself needs a
    // capability that root has; anyone may link it through /proc.
    int link_unnamed(const std::string& name) {
        if (::linkat(fd_, "", directory_fd_, name.c_str(), AT_EMPTY_PATH) == 0) {
            return 0;
        }
        if (errno != ENOENT && errno != EPERM) {
            return errno;
        }
        const std::string self = "/proc/self/fd/" + std::to_string(fd_);
        return ::linkat(AT_FDCWD, self.c_str(), directory_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0
                   ? 0
                   : errno;
    }

    int close() {
        if (fd_ < 0) {
            return 0;
        }
        const int status = ::close(fd_);
        fd_ = -1;
        return status == 0 ? 0 : errno;
    }

    int directory_fd_;
    std::string prefix_;
    const TemporaryNameSource& random_part_;
    std::string name_;  // empty while the file has none
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    write_file_atomically(path, content, random_name_part);
}

void write_file_atomically(const std::string& path, std::string_view content,
                           const TemporaryNameSource& random_part) {
    if (!std::filesystem::path(path).has_filename()) {
        fail(path, EISDIR);
    }
    const OutputLocation output = output_location(path);
    const int directory_fd = output.directory.fd();
    remove_stale_temporary_files(directory_fd, output.name);
    struct stat old {};
    const bool replaces =
        ::fstatat(directory_fd, output.name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(old.st_mode);

    TemporaryFile temporary(output, random_part);
    if (temporary.open_error() == EEXIST) {
        fail(path, "no free temporary name in " + output.directory_path);
    }
    if (temporary.open_error() != 0) {
        fail(path, temporary.open_error());
    }
    if (replaces) {
        if (const int error = temporary.take_settings_of(old); error != 0) {
            fail(path, error);
        }
    }
    if (const int error = temporary.write_all(content); error != 0) {
        fail(path, error);
    }
    if (const int error = temporary.take_name(); error != 0) {
        fail(path, error == EEXIST ? "no free temporary name in " + output.directory_path
                                   : std::system_category().message(error));
    }
    if (const int error = temporary.rename_to(output.name); error != 0) {
        fail(path, error);
    }
    // The rename is on disk only once the directory is; a file system that
    // cannot sync a directory has nothing to do.
    if (::fsync(directory_fd) != 0 && errno != EINVAL) {
        fail(path, errno);
    }
}

void check_output_folder(const std::string& path) {
    if (!std::filesystem::path(path).has_filename()) {
        fail(path, EISDIR);
    }
    const OutputLocation output = output_location(path);
    struct stat existing {};
    if (::fstatat(output.directory.fd(), output.name.c_str(), &existing, 0) == 0 &&
        S_ISDIR(existing.st_mode)) {
        fail(path, EISDIR);
    }
    // The effective user's rights, as the write will have them; a read-only
    // file system answers EROFS.
    if (::faccessat(output.directory.fd(), ".", W_OK | X_OK, AT_EACCESS) != 0) {
        fail(path, errno);
    }
}

}  // namespace site_assessment::report
