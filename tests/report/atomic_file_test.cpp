#include "site_assessment_report/atomic_file.hpp"

#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "temporary_directory.hpp"

namespace site_assessment::report {
namespace {

namespace fs = std::filesystem;
using Directory = testing::TemporaryDirectory;
using testing::file_contents;

TEST(WriteFileAtomically, WritesAndReplacesWithTheUsualMode) {
    const Directory directory;
    const std::string path = directory.file("site.prom");
    const mode_t old_mask = ::umask(022);
    write_file_atomically(path, "first\n");
    ::umask(old_mask);
    EXPECT_EQ(file_contents(path), "first\n");
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U) << "a collector running as another user reads it";

    write_file_atomically(path, "second, longer\n");
    EXPECT_EQ(file_contents(path), "second, longer\n");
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
    struct Unmount {
        const std::string& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{directory.path()};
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
    EXPECT_EQ(file_contents(path), "old report");
    EXPECT_EQ(directory.names(), std::vector<std::string>{"report.html"});
}

}  // namespace
}  // namespace site_assessment::report

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mounts made by the test stay inside this process's namespace.
    site_assessment::report::private_mounts =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
