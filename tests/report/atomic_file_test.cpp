#include "site_assessment_report/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace site_assessment::report {
namespace {

namespace fs = std::filesystem;

// A directory of its own, removed afterwards.
class Directory {
  public:
    Directory() {
        char pattern[] = "/tmp/atomic-file-test-XXXXXX";
        path_ = ::mkdtemp(pattern);
    }
    ~Directory() {
        ::umount2(path_.c_str(), MNT_DETACH);
        fs::remove_all(path_);
    }
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> names() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(path_)) {
            found.push_back(entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    }

  private:
    std::string path_;
};

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(WriteFileAtomically, WritesAndReplacesWithTheUsualMode) {
    const Directory directory;
    const std::string path = directory.file("site.prom");
    const mode_t old_mask = ::umask(022);
    write_file_atomically(path, "first\n");
    ::umask(old_mask);
    EXPECT_EQ(contents(path), "first\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U) << "a collector running as another user reads it";

    write_file_atomically(path, "second, longer\n");
    EXPECT_EQ(contents(path), "second, longer\n");
    EXPECT_EQ(directory.names(), std::vector<std::string>{"site.prom"});
}

TEST(WriteFileAtomically, FailuresNameTheFileAndLeaveNothingBehind) {
    const Directory directory;
    fs::create_directory(directory.file("taken"));
    fs::create_directory(directory.file("taken/inside"));
    struct Case {
        std::string path;
        std::string message;
    };
    const Case cases[] = {
        {directory.file("missing/site.html"),
         "could not write " + directory.file("missing/site.html") + ": No such file or directory"},
        {directory.file("taken"),
         "could not write " + directory.file("taken") + ": Is a directory"},
        {directory.file("taken/"),
         "could not write " + directory.file("taken/") + ": Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            write_file_atomically(c.path, "content");
            ADD_FAILURE() << "no error";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(directory.names(), std::vector<std::string>{"taken"});
    EXPECT_TRUE(fs::is_directory(directory.file("taken/inside"))) << "the directory is untouched";
}

bool private_mounts = false;

TEST(WriteFileAtomically, AFullDiskKeepsTheOldFileWhole) {
    if (!private_mounts) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    const Directory directory;
    ASSERT_EQ(::mount("tmpfs", directory.path().c_str(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    const std::string path = directory.file("report.html");
    write_file_atomically(path, "old report");

    const std::string too_big(1 << 20, 'x');
    try {
        write_file_atomically(path, too_big);
        ADD_FAILURE() << "a megabyte fitted into 64 KiB";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "could not write " + path + ": No space left on device");
    }
    EXPECT_EQ(contents(path), "old report");
    EXPECT_EQ(directory.names(), std::vector<std::string>{"report.html"});
}

}  // namespace
}  // namespace site_assessment::report

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mounts made by the test stay inside this process's namespace.
    site_assessment::report::private_mounts =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
