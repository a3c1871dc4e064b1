/*
 * Checks that write_file_atomically replaces a file whole or leaves the old one as it was, and
 * that it cleans up its temporary files. Each test works in a fresh temporary directory, writes,
 * then compares contents, modes and the list of names left there. Names for temporary files can be
 * passed in, which makes collisions repeatable. Some checks need root, to give files to another
 * account or to mount file systems; main prepares a private mount namespace before the tests run,
 * and the tests that mount are skipped without it.
 */
#include "site_assessment_report/atomic_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

#include "temporary_directory.hpp"

namespace site_assessment::report {
namespace {

namespace fs = std::filesystem;
using Directory = testing::TemporaryDirectory;
using testing::file_contents;

TEST(WriteFileAtomically, WritesAndReplacesWithTheUsualMode) {
    const Directory directory;
    const std::string path = directory.file("site.prom");
    // The umask is fixed so that the expected mode does not depend on the caller's shell: 0666
    // without the bits of 022 is 0644.
    const mode_t old_mask = ::umask(022);
    write_file_atomically(path, "first\n");
    ::umask(old_mask);
    EXPECT_EQ(file_contents(path), "first\n");
    struct stat status {};
    // An ASSERT, since the mode below means nothing if stat failed.
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644U) << "a collector running as another user reads it";

    write_file_atomically(path, "second, longer\n");
    EXPECT_EQ(file_contents(path), "second, longer\n");
    // The exact list of names also shows that neither write left a temporary file.
    EXPECT_EQ(directory.names(), std::vector<std::string>{"site.prom"});
}

// Uses lstat, so a symbolic link reports its own mode and not its target's. The file type bits are
// included; callers mask with 07777 when they want permissions only.
mode_t mode_of(const std::string& path) {
    struct stat status {};
    EXPECT_EQ(::lstat(path.c_str(), &status), 0) << path;
    return status.st_mode;
}

// Sets the mode with chmod because a file made by ofstream gets its mode from the umask. The
// unnamed stream is closed at the end of its statement, so the content is written before the mode
// changes. A failed ASSERT leaves only this helper, not the test that called it.
void put_file(const std::string& path, const std::string& content, mode_t mode) {
    std::ofstream(path) << content;
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
}

// The names' random parts in turn, the last one again and again.
TemporaryNameSource names_in_turn(std::vector<std::string> names) {
    // The counter is shared, so copies of the returned function go on from the same place instead
    // of each starting again.
    auto next = std::make_shared<std::size_t>(0);
    return [names = std::move(names), next] {
        // The index stops at the last name: {"taken", "free"} gives taken, free, free and so on.
        // The list must not be empty, since size() - 1 would wrap around.
        const std::string& name = names[std::min(*next, names.size() - 1)];
        ++*next;
        return name;
    };
}

// Sets the umask for the scope.
struct Umask {
    // umask returns the mask it replaces, which the destructor puts back, also when the write
    // throws. The mask belongs to the whole process, so without this it would leak into later
    // cases.
    explicit Umask(mode_t mask) : old(::umask(mask)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

// Runs each case in its own directory: before sets the scene, "new" is written under the case's
// umask, and after inspects the result.
TEST(WriteFileAtomically, ReplacesWhatAPathNamesAndKeepsItsSettings) {
    struct Case {
        std::string name;
        mode_t umask;
        // Makes what the directory holds before; gives the path to write.
        std::function<std::string(const Directory&)> before;
        // Empty means that the writer's own name source is used.
        std::vector<std::string> random_parts;
        // Checks the directory after "new" was written.
        std::function<void(const Directory&)> after;
    };
    const Case cases[] = {
        {"an existing 0644 file under umask 077 stays 0644, with its owner",
         077,
         [](const Directory& d) {
             put_file(d.file("site.prom"), "old", 0644);
             EXPECT_EQ(::chown(d.file("site.prom").c_str(), 65534, 65534), 0);
             return d.file("site.prom");
         },
         {},
         [](const Directory& d) {
             // The old file's mode wins over the umask; a new file under 077 would get 0600, as
             // the next case expects.
             EXPECT_EQ(mode_of(d.file("site.prom")) & 07777, 0644U);
             struct stat status {};
             ASSERT_EQ(::stat(d.file("site.prom").c_str(), &status), 0);
             // Only root can hand the replacement to another account, so the owner is compared
             // only then.
             if (::geteuid() == 0) {
                 EXPECT_EQ(status.st_uid, 65534U);
                 EXPECT_EQ(status.st_gid, 65534U);
             }
             EXPECT_EQ(d.names(), std::vector<std::string>{"site.prom"});
         }},
        {"a new file follows the umask",
         077,
         [](const Directory& d) { return d.file("site.prom"); },
         {},
         [](const Directory& d) { EXPECT_EQ(mode_of(d.file("site.prom")) & 07777, 0600U); }},
        {"a symbolic link stays a link and the file it points at is replaced",
         022,
         [](const Directory& d) {
             fs::create_directory(d.file("real"));
             put_file(d.file("real/site.prom"), "old", 0640);
             // The relative target is resolved from the link's directory, not from the working
             // directory of the test.
             fs::create_symlink("real/site.prom", d.file("site.prom"));
             return d.file("site.prom");
         },
         {},
         [](const Directory& d) {
             // A rename onto the link's own path would have turned it into a regular file and left
             // real/site.prom old.
             EXPECT_TRUE(S_ISLNK(mode_of(d.file("site.prom"))));
             EXPECT_EQ(fs::read_symlink(d.file("site.prom")), "real/site.prom");
             EXPECT_EQ(file_contents(d.file("real/site.prom")), "new");
             EXPECT_EQ(mode_of(d.file("real/site.prom")) & 07777, 0640U);
             EXPECT_EQ(d.names(), (std::vector<std::string>{"real", "site.prom"}));
             EXPECT_EQ(fs::directory_iterator(d.file("real"))->path().filename(), "site.prom")
                 << "the temporary file was in the target's directory and is gone";
         }},
        {"a temporary name that is already taken is skipped",
         022,
         [](const Directory& d) {
             // Temporary names are built as a dot, the file's name, ".tmp-" and the random part,
             // so the first part offered, "taken", collides with this file and "free" is used
             // next.
             put_file(d.file(".site.prom.tmp-taken"), "someone else's", 0600);
             return d.file("site.prom");
         },
         {"taken", "free"},
         [](const Directory& d) {
             // The file in the way must be neither overwritten nor removed, as it may belong to
             // another writer.
             EXPECT_EQ(file_contents(d.file(".site.prom.tmp-taken")), "someone else's");
             EXPECT_EQ(d.names(), (std::vector<std::string>{".site.prom.tmp-taken", "site.prom"}));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory directory;
        const std::string path = c.before(directory);
        {
            // The mask covers the write alone, so the case's setup and the later checks run under
            // the normal one.
            const Umask mask(c.umask);
            if (c.random_parts.empty()) {
                write_file_atomically(path, "new");
            } else {
                write_file_atomically(path, "new", names_in_turn(c.random_parts));
            }
        }
        // Reads through the path as given, so for the link case this follows the link to its
        // target.
        EXPECT_EQ(file_contents(path), "new");
        c.after(directory);
    }
}

// Each path fails for a different reason, and the message must name the path exactly as it was
// passed, including a trailing slash.
TEST(WriteFileAtomically, FailuresNameTheFileAndLeaveNothingBehind) {
    const Directory directory;
    fs::create_directory(directory.file("taken"));
    // Makes the directory non-empty, so that its survival can be checked at the end.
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
        {directory.file("crowded"), "could not write " + directory.file("crowded") +
                                        ": no free temporary name in " + directory.path()},
    };
    // The name source below only ever offers "always", and this file occupies that name for
    // "crowded". The writer must therefore give up after a limited number of tries instead of
    // looping.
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
    // Checked after all cases, so a temporary file left by one of them would show up here.
    EXPECT_EQ(directory.names(), (std::vector<std::string>{".crowded.tmp-always", "taken"}));
    EXPECT_TRUE(fs::is_directory(directory.file("taken/inside"))) << "the directory is untouched";
}

// Names and contents of every file under a directory, links as "-> target".
std::map<std::string, std::string> tree_of(const std::string& root) {
    std::map<std::string, std::string> tree;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).string();
        // Links must be tested first: is_regular_file follows them and would record the target's
        // contents instead. The iterator does not descend into linked directories by default.
        if (entry.is_symlink()) {
            tree[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else if (entry.is_regular_file()) {
            tree[name] = file_contents(entry.path().string());
        } else {
            tree[name] = "directory";
        }
    }
    return tree;
}

// Serves as both user and group number; the refusals expected below show this owner as "nobody".
constexpr uid_t NOBODY = 65534;

// Uses lchown so that a link itself changes owner; chown would follow it and give away the target.
void give_to_nobody(const std::string& path) {
    ASSERT_EQ(::lchown(path.c_str(), NOBODY, NOBODY), 0) << path << ": " << std::strerror(errno);
}

// Each case plants links, takes a snapshot of the whole tree and writes through the path. A
// refused write must name the offending link and its owner and leave the tree as it was; a
// followed one may change only the target.
TEST(WriteFileAtomically, FollowsOnlyLinksThatNoOtherAccountCouldHavePlanted) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to another account";
    }
    struct Case {
        std::string name;
        // Plants links in "shared" (the output's directory) and "elsewhere"
        // (root's, holding root's files); gives the path to write.
        std::function<std::string(const Directory&)> plant;
        std::string refused_link;  // empty: the link is followed
        // Account name expected in the message as the owner of the refused link.
        std::string owner;
    };
    const Case cases[] = {
        {"a link to a root-owned file elsewhere",
         [](const Directory& d) {
             fs::create_symlink(d.file("elsewhere/shadow"), d.file("shared/site.prom"));
             give_to_nobody(d.file("shared/site.prom"));
             return d.file("shared/site.prom");
         },
         "shared/site.prom", "nobody"},
        {"a dangling link into a root-owned directory",
         [](const Directory& d) {
             // The target does not exist, so following this link would create a new file in root's
             // directory rather than overwrite one.
             fs::create_symlink("../elsewhere/cron-job", d.file("shared/site.prom"));
             give_to_nobody(d.file("shared/site.prom"));
             return d.file("shared/site.prom");
         },
         "shared/site.prom", "nobody"},
        {"a chain of relative links, the first one root's",
         [](const Directory& d) {
             fs::create_directory(d.file("shared/deeper"));
             // This link is root's, but it lies in "shared", which belongs to nobody and could be
             // altered by that account. The refusal therefore comes at the first link and names
             // root, before the second one matters.
             fs::create_symlink("deeper/next", d.file("shared/site.prom"));
             fs::create_symlink("../../elsewhere/shadow", d.file("shared/deeper/next"));
             give_to_nobody(d.file("shared/deeper"));
             give_to_nobody(d.file("shared/deeper/next"));
             return d.file("shared/site.prom");
         },
         "shared/site.prom", "root"},
        {"root's link in root's directory that root's group may write",
         [](const Directory& d) {
             fs::create_directory(d.file("shared/group"));
             // Write permission for the group is enough to refuse, even though link, directory and
             // group are all root's. The chmod is needed because the umask usually removes that
             // bit from a new directory.
             EXPECT_EQ(::chmod(d.file("shared/group").c_str(), 0775), 0);
             fs::create_symlink("../../elsewhere/shadow", d.file("shared/group/site.prom"));
             return d.file("shared/group/site.prom");
         },
         "shared/group/site.prom", "root"},
        {"root's link in a directory only root can write is still followed",
         [](const Directory& d) {
             // The new directory gets 0777 less the umask, so this case relies on a mask such as
             // 022 that takes write permission from group and others.
             fs::create_directory(d.file("elsewhere/own"));
             fs::create_symlink("../metrics.prom", d.file("elsewhere/own/site.prom"));
             return d.file("elsewhere/own/site.prom");
         },
         "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory directory;
        fs::create_directory(directory.file("shared"));
        give_to_nobody(directory.file("shared"));
        fs::create_directory(directory.file("elsewhere"));
        // Set explicitly, so that no other account can write here whatever the umask is.
        ASSERT_EQ(::chmod(directory.file("elsewhere").c_str(), 0755), 0);
        put_file(directory.file("elsewhere/shadow"), "root's secrets\n", 0640);
        put_file(directory.file("elsewhere/metrics.prom"), "old metrics\n", 0644);
        const std::string path = c.plant(directory);
        // Taken after the links are planted and before the write, so it holds all that the case
        // set up.
        auto expected = tree_of(directory.path());

        if (c.refused_link.empty()) {
            write_file_atomically(path, "new metrics\n");
            expected["elsewhere/metrics.prom"] = "new metrics\n";
        } else {
            try {
                write_file_atomically(path, "new metrics\n");
                ADD_FAILURE() << "wrote through the link";
            } catch (const FileWriteError& error) {
                EXPECT_EQ(std::string(error.what()),
                          "could not write " + path + ": not following the symbolic link " +
                              directory.file(c.refused_link) + ", owned by " + c.owner +
                              ": only links that this user owns, in a directory that no other "
                              "account can write, are followed");
            }
        }
        EXPECT_EQ(tree_of(directory.path()), expected) << "nothing else changed or was made";
        // The snapshot records names and contents but no modes, so the mode is checked separately.
        EXPECT_EQ(mode_of(directory.file("elsewhere/shadow")) & 07777, 0640U);
    }
}

// A leftover is removed only if it has this target's temporary prefix, is over an hour old and
// belongs to the user who writes. Each file planted here except the first breaks one of these
// conditions and must stay.
TEST(WriteFileAtomically, RemovesItsOwnTemporaryFilesLeftForAnHour) {
    const Directory directory;
    const auto put_aged = [&](const std::string& name, std::time_t age_seconds) {
        put_file(directory.file(name), "left over", 0600);
        const std::time_t then = std::time(nullptr) - age_seconds;
        // The two entries are the access time and the modification time, in that order; both are
        // moved back.
        const struct timespec times[2] = {{then, 0}, {then, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, directory.file(name).c_str(), times, 0), 0);
    };
    put_aged(".site.prom.tmp-killedRunAgo", 2 * 60 * 60);
    // Ten minutes old, so another process may still be writing it.
    put_aged(".site.prom.tmp-stillWriting", 10 * 60);
    put_aged(".other.prom.tmp-notForUsAgo", 2 * 60 * 60);
    put_aged("site.prom.tmp-noLeadingDot", 2 * 60 * 60);
    // Kept in sorted order, to match the order in which names() is expected to list the files.
    std::vector<std::string> left = {".other.prom.tmp-notForUsAgo", ".site.prom.tmp-stillWriting",
                                     "site.prom", "site.prom.tmp-noLeadingDot"};
    if (::geteuid() == 0) {
        put_aged(".site.prom.tmp-someoneElse", 2 * 60 * 60);
        // Old enough and rightly named, so the other owner is the only thing that protects it.
        give_to_nobody(directory.file(".site.prom.tmp-someoneElse"));
        left.push_back(".site.prom.tmp-someoneElse");
        // The added name belongs before ".site.prom.tmp-stillWriting", so the list has to be
        // sorted again.
        std::sort(left.begin(), left.end());
    }
    write_file_atomically(directory.file("site.prom"), "new");
    EXPECT_EQ(directory.names(), left);
}

// Set by main before any test runs. It is true only if this process has its own mount namespace,
// so tests that mount are skipped rather than touching the system's mounts.
bool private_mounts = false;

TEST(WriteFileAtomically, AFullDiskKeepsTheOldFileWhole) {
    if (!private_mounts) {
        GTEST_SKIP() << "needs root for a private mount namespace";
    }
    const Directory directory;
    // Covers the directory with a file system of 64 KiB, so that running out of space needs no
    // large disk.
    ASSERT_EQ(::mount("tmpfs", directory.path().c_str(), "tmpfs", 0, "size=64k"), 0)
        << std::strerror(errno);
    // Declared after the directory and therefore destroyed before it, also when an ASSERT returns
    // early. MNT_DETACH takes the mount away even if something in it is still open.
    struct Unmount {
        const std::string& path;
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{directory.path()};
    const std::string path = directory.file("report.html");
    write_file_atomically(path, "old report");

    // 1 << 20 is 1048576 bytes, sixteen times what the mount can hold.
    const std::string too_big(1 << 20, 'x');
    try {
        write_file_atomically(path, too_big);
        ADD_FAILURE() << "a megabyte fitted into 64 KiB";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()),
                  "could not write " + path + ": No space left on device");
    }
    // The space runs out while the new content is being written, so the old report must still be
    // complete, and the half-written temporary file must be gone.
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
    // A second call is needed because the first bind mount ignores the read-only flag; only a
    // remount applies it. The old file was put in place before this, while the directory still
    // took new names.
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
    // The read-only mount still allows reading, so the old content can be checked before it is
    // unmounted.
    EXPECT_EQ(file_contents(directory.file("site.prom")), "old");
}

}  // namespace
}  // namespace site_assessment::report

// The steps depend on their order: only after unshare succeeds are the mounts made private,
// recursively from the root, so that later ones do not spread back to the system. Without the
// needed rights the result is false and the mount tests are skipped, not failed.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Mounts made by the test stay inside this process's namespace.
    site_assessment::report::private_mounts =
        ::unshare(CLONE_NEWNS) == 0 &&
        ::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) == 0;
    return RUN_ALL_TESTS();
}
