/*
 * Finds the directory and name that a path finally stands for by following symbolic links at its
 * last component, one per round. Each round opens the directory first and then examines and reads
 * the link through that descriptor, so all steps concern the same directory even if its path is
 * changed meanwhile. The open handle moves to the caller with the result.
 */
#include "output_location.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <filesystem>
#include <system_error>

#include "site_assessment_report/atomic_file.hpp"

namespace site_assessment::report {

namespace {

namespace fs = std::filesystem;

// As the kernel allows for one path.
constexpr int MAX_LINK_HOPS = 40;
constexpr std::size_t PASSWD_BUFFER_SIZE = 4096;

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw FileWriteError("could not write " + path + ": " + reason);
}

[[noreturn]] void fail(const std::string& path, int error_number) {
    fail(path, std::system_category().message(error_number));
}

std::string account_name(uid_t uid) {
    std::array<char, PASSWD_BUFFER_SIZE> buffer{};
    passwd entry{};
    passwd* found = nullptr;
    // An unknown uid gives success with a null result, so both are tested. The name points into
    // the local buffer and is copied out by the return.
    if (::getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
        return found->pw_name;
    }
    return "uid " + std::to_string(uid);
}

// Nobody but this user can have made or changed the link.
bool only_we_control(const struct stat& link, const struct stat& directory) {
    const uid_t us = ::geteuid();
    // Mode 0755 passes and 0775 does not, as its group write bit is set.
    return link.st_uid == us && directory.st_uid == us &&
           (directory.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string link_target(int directory_fd, const std::string& name, const std::string& path) {
    std::string target(PATH_MAX, '\0');
    const ssize_t length = ::readlinkat(directory_fd, name.c_str(), target.data(), target.size());
    if (length < 0) {
        fail(path, errno);
    }
    // readlinkat adds no terminator, so its length alone marks the end of the target.
    target.resize(static_cast<std::size_t>(length));
    return target;
}

}  // namespace

DirectoryHandle::~DirectoryHandle() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

OutputLocation output_location(const std::string& path) {
    fs::path current(path);
    for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
        // A bare name such as "report.html" has no parent, and an empty path could not be opened.
        const fs::path directory_path = current.has_parent_path() ? current.parent_path() : ".";
        const std::string name = current.filename().string();
        DirectoryHandle directory(
            ::open(directory_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (directory.fd() < 0) {
            fail(path, errno);
        }
        struct stat link {};
        // Without AT_SYMLINK_NOFOLLOW the call would describe the link's target, and a link would
        // never be noticed.
        if (::fstatat(directory.fd(), name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISLNK(link.st_mode)) {
            // A missing file is made; other errors show when it is written.
            return {std::move(directory), directory_path.string(), name};
        }
        struct stat directory_status {};
        if (::fstat(directory.fd(), &directory_status) != 0) {
            fail(path, errno);
        }
        if (!only_we_control(link, directory_status)) {
            fail(path, "not following the symbolic link " + current.string() + ", owned by " +
                           account_name(link.st_uid) +
                           ": only links that this user owns, in a directory that no other "
                           "account can write, are followed");
        }
        // A relative target counts from the link's own directory, not the working directory:
        // "runs/a.html" read from a link in /data gives /data/runs/a.html.
        const fs::path target = link_target(directory.fd(), name, path);
        current = target.is_absolute() ? target : directory_path / target;
    }
    // Links that point at each other end here after 40 rounds.
    fail(path, ELOOP);
}

}  // namespace site_assessment::report
