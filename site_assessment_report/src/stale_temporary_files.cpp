#include "stale_temporary_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string_view>

namespace site_assessment::report {

namespace {

// Far longer than any write takes, so a file still being written by another
// run is left alone.
constexpr std::time_t STALE_AFTER_SECONDS = 60 * 60;

}  // namespace

std::string temporary_name_prefix(const std::string& name) {
    // A leading dot and the random part at the end: collectors that pick files
    // by their ending (such as "*.prom") never read a half-written one.
    return "." + name + ".tmp-";
}

void remove_stale_temporary_files(int directory_fd, const std::string& name) {
    const int listing_fd = ::fcntl(directory_fd, F_DUPFD_CLOEXEC, 0);
    if (listing_fd < 0) {
        return;
    }
    DIR* listing = ::fdopendir(listing_fd);
    if (listing == nullptr) {
        ::close(listing_fd);
        return;
    }
    const std::string prefix = temporary_name_prefix(name);
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view entry_name(entry->d_name);
        if (!entry_name.starts_with(prefix) || entry_name.size() == prefix.size()) {
            continue;
        }
        struct stat status {};
        if (::fstatat(directory_fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
            now - status.st_mtime > STALE_AFTER_SECONDS) {
            ::unlinkat(directory_fd, entry->d_name, 0);
        }
    }
    ::closedir(listing);
}

}  // namespace site_assessment::report
