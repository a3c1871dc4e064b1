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
#include <functional>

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

mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

void put_file(const std::string& path, const std::string& content, mode_t mode) {
    std::ofstream(path) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The names' random parts in turn, the last one again and again.
TemporaryNameSource names_in_turn(std::vector<std::string> names) {
    auto next = std::make_shared<std::size_t>(0);
    return [names = std::move(names), next] {
        const std::string& name = names[std::min(*next, names.size() - 1)];
        ++*next;
        return name;
    };
}

// Sets the umask for the scope.
struct Umask {
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

TEST(WriteFileAtomically, ReplacesWhatAPathNamesAndKeepsItsSettings) {
    struct Case {
        std::string name;
        mode_t umask;
        // Makes what the directory holds before; gives the path to write.
        std::function<std::string(const Directory&)> before;
        std::vector<std::string> random_parts;
        // Checks the directory after "new" was written.
        std::function<void(const Directory&)> after;
    };
    const Case cases[] = {
        {"an existing 0644 file under umask 077 stays 0644, with its owner", 077,
         [](const Directory& d) {
             put_file(d.file("site.prom"), "old", 0644);
             EXPECT_EQ(::chown(d.file("site.prom").c_str(), 65534, 65534), 0);
             return d.file("site.prom");
         },
         {},
         [](const Directory& d) {
             EXPECT_EQ(mode_of(d.file("site.prom")) & 07777, 0644U);
             struct stat status {};
             ASSERT_EQ(::stat(d.file("site.prom").c_str(), &status), 0);
             if (::geteuid() == 0) {
                 EXPECT_EQ(status.st_uid, 65534U);
                 EXPECT_EQ(status.st_gid, 65534U);
             }
             EXPECT_EQ(d.names(), std::vector<std::string>{"site.prom"});
         }},
        {"a new file follows the umask", 077, [](const Directory& d) { return d.file("site.prom"); },
         {},
         [](const Directory& d) { EXPECT_EQ(mode_of(d.file("site.prom")) & 07777, 0600U); }},
        {"a symbolic link stays a link and the file it points at is replaced", 022,
         [](const Directory& d) {
             fs::create_directory(d.file("real"));
             put_file(d.file("real/site.prom"), "old", 0640);
             fs::create_symlink("real/site.prom", d.file("site.prom"));
             return d.file("site.prom");
         },
         {},
         [](const Directory& d) {
             EXPECT_TRUE(S_ISLNK(mode_of(d.file("site.prom"))));
             EXPECT_EQ(fs::read_symlink(d.file("site.prom")), "real/site.prom");
             EXPECT_EQ(file_contents(d.file("real/site.prom")), "new");
             EXPECT_EQ(mode_of(d.file("real/site.prom")) & 07777, 0640U);
             EXPECT_EQ(d.names(), (std::vector<std::string>{"real", "site.prom"}));
             EXPECT_EQ(fs::directory_iterator(d.file("real"))->path().filename(), "site.prom")
                 << "the temporary file was in the target's directory and is gone";
         }},
        {"a temporary name that is already taken is skipped", 022,
         [](const Directory& d) {
             put_file(d.file(".site.prom.tmp-taken"), "someone else's", 0600);
             return d.file("site.prom");
         },
         {"taken", "free"},
         [](const Directory& d) {
             EXPECT_EQ(file_contents(d.file(".site.prom.tmp-taken")), "someone else's");
             EXPECT_EQ(d.names(), (std::vector<std::string>{".site.prom.tmp-taken", "site.prom"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory directory;
        const std::string path = c.before(directory);
        {
            const Umask mask(c.umask);
            if (c.random_parts.empty()) {
                write_file_atomically(path, "new");
            } else {
                write_file_atomically(path, "new", names_in_turn(c.random_parts));
            }
        }
        EXPECT_EQ(file_contents(path), "new");
        c.after(directory);
    }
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
        {directory.file("crowded"),
         "could not write " + directory.file("crowded") + ": no free temporary name in " +
             directory.path()},
    };
    std::ofstream(directory.file(".crowded.tmp-always")) << "";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        try {
            write_file_atomically(c.path, "content", names_in_turn({"always"}));
            ADD_FAILURE() << "no error";
        } catch (const FileWriteError& error) {
            EXPECT_EQ(error.what(), c.message);
        }
    }
    EXPECT_EQ(directory.names(), (std::vector<std::string>{".crowded.tmp-always", "taken"}));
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

TEST(WriteFileAtomically, ADirectoryThatTakesNoNewNameGivesAClearError) {
    if (!private_mounts) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    const Directory directory;
    put_file(directory.file("site.prom"), "old", 0644);
    // Read-only: even root cannot make a temporary file in it.
    // A bind mount ignores the type; "none" rather than null keeps valgrind quiet.
    ASSERT_EQ(::mount(directory.path().c_str(), directory.path().c_str(), "none", MS_BIND, nullptr),
              0)
        << std::strerror(errno);
    struct Unmount {
        const std::string& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{directory.path()};
    ASSERT_EQ(::mount("none", directory.path().c_str(), "none", MS_BIND | MS_REMOUNT | MS_RDONLY,
                      nullptr),
              0)
        << std::strerror(errno);
    try {
        write_file_atomically(directory.file("site.prom"), "new");
        ADD_FAILURE() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "could not write " + directory.file("site.prom") + ": Read-only file system");
    }
    EXPECT_EQ(file_contents(directory.file("site.prom")), "old");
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
