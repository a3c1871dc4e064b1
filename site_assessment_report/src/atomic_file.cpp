#include "site_assessment_report/atomic_file.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <filesystem>
#include <optional>
#include <system_error>

namespace site_assessment::report {

namespace {

namespace fs = std::filesystem;

// Random names practically never meet; a hundred in a row that do mean that
// something other than chance takes them.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
constexpr std::size_t RANDOM_NAME_LENGTH = 12;
// As the kernel allows for one path.
constexpr int MAX_LINK_HOPS = 40;

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw FileWriteError("could not write " + path + ": " + reason);
}

[[noreturn]] void fail(const std::string& path, int error_number) {
    fail(path, std::system_category().message(error_number));
}

// Twelve letters and digits from the kernel's random source: no one who
// shares the directory can guess the next name and take it first.
std::string random_name_part() {
    static constexpr std::string_view ALPHABET =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::array<unsigned char, RANDOM_NAME_LENGTH> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw std::system_error(errno, std::system_category(), "getrandom");
        }
        filled += static_cast<std::size_t>(got);
    }
    std::string part;
    for (const unsigned char byte : bytes) {
        part += ALPHABET[byte % ALPHABET.size()];
    }
    return part;
}

// The file that path finally names: a symbolic link is followed, relative to
// its own directory, so the file it points at is replaced and the link stays.
fs::path final_target(const std::string& path) {
    fs::path current(path);
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        std::error_code error;
        const fs::file_status status = fs::symlink_status(current, error);
        if (error || !fs::is_symlink(status)) {
            return current;  // a missing file is made; other errors show when it is written
        }
        const fs::path link = fs::read_symlink(current, error);
        if (error) {
            fail(path, error.value());
        }
        current = link.is_absolute() ? link : current.parent_path() / link;
    }
    fail(path, ELOOP);
}

fs::path directory_of(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// Owns the temporary file until it has been renamed into place.
class TemporaryFile {
  public:
    TemporaryFile(const fs::path& target, const TemporaryNameSource& random_part) {
        // A leading dot and a random ending after the name: collectors that
        // pick files by their ending (such as "*.prom") never read a
        // half-written one.
        const std::string stem = "." + target.filename().string() + ".tmp-";
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            try {
                path_ = (directory_of(target) / (stem + random_part())).string();
            } catch (const std::system_error& error) {
                error_ = error.code().value();
                path_.clear();
                return;
            }
            // 0666 less the umask, as any new file gets.
            fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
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
        if (::fsync(fd_) != 0) {
            return errno;
        }
        return close();
    }

    // 0 when the file now stands at target, else the errno value.
    int rename_to(const fs::path& target) {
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

// The rename is on disk only once the directory is. 0 when it is, else the
// errno value; a file system that cannot sync a directory has nothing to do.
int sync_directory(const fs::path& directory) {
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return errno;
    }
    const int error = ::fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    ::close(fd);
    return error;
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    write_file_atomically(path, content, random_name_part);
}

void write_file_atomically(const std::string& path, std::string_view content,
                           const TemporaryNameSource& random_part) {
    if (!fs::path(path).has_filename()) {
        fail(path, EISDIR);
    }
    const fs::path target = final_target(path);
    struct stat old {};
    const bool replaces = ::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    TemporaryFile temporary(target, random_part);
    if (temporary.open_error() == EEXIST) {
        fail(path, "no free temporary name in " + directory_of(target).string());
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
    if (const int error = temporary.rename_to(target); error != 0) {
        fail(path, error);
    }
    if (const int error = sync_directory(directory_of(target)); error != 0) {
        fail(path, error);
    }
}

}  // namespace site_assessment::report
