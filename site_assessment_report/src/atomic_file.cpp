#include "site_assessment_report/atomic_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

namespace site_assessment::report {

namespace {

// Enough names for leftovers of crashed runs with the same process id.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;

[[noreturn]] void fail(const std::string& path, int error_number) {
    throw FileWriteError("could not write " + path + ": " +
                         std::system_category().message(error_number));
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
  public:
    explicit TemporaryFile(const std::filesystem::path& target) {
        const std::filesystem::path directory =
            target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
        // A leading dot and a suffix after the name: collectors that pick files
        // by their ending (such as "*.prom") never read a half-written one.
        const std::string stem =
            "." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-";
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            path_ = (directory / (stem + std::to_string(attempt))).string();
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ >= 0 || errno != EEXIST) {
                break;
            }
        }
        if (fd_ < 0) {
            error_ = errno;
            path_.clear();
        }
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close();
        if (!path_.empty()) {
            ::unlink(path_.c_str());
        }
    }

    int open_error() const { return error_; }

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
        if (::fsync(fd_) != 0) {
            return errno;
        }
        return close();
    }

    // 0 when the file now stands at target, else the errno value.
    int rename_to(const std::string& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) {
            return errno;
        }
        path_.clear();
        return 0;
    }

  private:
    int close() {
        if (fd_ < 0) {
            return 0;
        }
        const int status = ::close(fd_);
        fd_ = -1;
        return status == 0 ? 0 : errno;
    }

    std::string path_;
    int fd_ = -1;
    int error_ = 0;
};

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    const std::filesystem::path target(path);
    if (!target.has_filename()) {
        fail(path, EISDIR);
    }
    TemporaryFile temporary(target);
    if (temporary.open_error() != 0) {
        fail(path, temporary.open_error());
    }
    if (const int error = temporary.write_all(content); error != 0) {
        fail(path, error);
    }
    if (const int error = temporary.rename_to(path); error != 0) {
        fail(path, error);
    }
}

}  // namespace site_assessment::report
