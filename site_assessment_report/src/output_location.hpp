#pragma once

#include <string>
#include <utility>

namespace site_assessment::report {

// An open directory; closed when it goes.
class DirectoryHandle {
  public:
    explicit DirectoryHandle(int fd) : fd_(fd) {}
    DirectoryHandle(DirectoryHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    DirectoryHandle& operator=(DirectoryHandle&&) = delete;
    DirectoryHandle(const DirectoryHandle&) = delete;
    DirectoryHandle& operator=(const DirectoryHandle&) = delete;
    ~DirectoryHandle();

    int fd() const { return fd_; }

  private:
    int fd_;
};

// Where a file is finally written: a directory opened once, the name in it.
struct OutputLocation {
    DirectoryHandle directory;
    std::string directory_path;  // for messages
    std::string name;
};

// The directory and name that path stands for. A symbolic link at the name is
// followed only when it cannot have been planted by another account: this
// user owns the link and its directory, and neither group nor others may
// write that directory. Any other link is refused, so that a root run never
// writes through a link that someone else made. Throws FileWriteError naming
// `path` (and the refused link with its owner).
OutputLocation output_location(const std::string& path);

}  // namespace site_assessment::report
