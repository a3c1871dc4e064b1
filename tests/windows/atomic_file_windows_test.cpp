/*
 * Exercises write_file_atomically on real files in a scratch folder whose path is not plain ASCII.
 * Each test passes the target as UTF-8 and then checks that no stray file remains; where the
 * target exists, its exact bytes are read back too. Two tests keep the old file open during a
 * replacement: one lets go after 300 ms and expects the new text, the other holds on and expects
 * an error with the old text intact.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "site_assessment_report/atomic_file.hpp"

namespace site_assessment::report {
namespace {

namespace fs = std::filesystem;

// Binary mode matters: text mode would turn "\r\n" into "\n" and hide a writer that changed line
// endings. A file that cannot be opened reads as an empty string.
std::string content_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// A folder of its own, with a name that needs the wide API, removed again.
class AtomicFileWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart; tests within one process
        // run in turn and reuse the same name.
        folder_ = fs::temp_directory_path() /
                  (L"atomic \u00e9t\u00e9 " + std::to_wstring(GetCurrentProcessId()));
        // A run that was cut short may have left a folder under a reused process id. Removing a
        // path that does not exist is no error.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    // Handles on files in here must be closed by now, since Windows will not delete a file held
    // open without delete sharing.
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file() const { return folder_ / L"r\u00e9sum\u00e9.html"; }
    // The bytes are copied one by one because u8string gives char8_t text in C++20. path.string()
    // would go through the active code page instead, which may lack the accented letters.
    std::string utf8(const fs::path& path) const {
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    // Only the target is left: no temporary file stays behind.
    void expect_only_target() const {
        // Names are gathered rather than counted, so a failure prints the stray files. A missing
        // target passes too, which the missing-folder test relies on.
        std::vector<std::string> others;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            if (entry.path() != file()) {
                others.push_back(entry.path().filename().string());
            }
        }
        EXPECT_EQ(others, std::vector<std::string>{});
    }

    fs::path folder_;
};

TEST_F(AtomicFileWindows, WritesANewFile) {
    write_file_atomically(utf8(file()), "first\n");
    EXPECT_EQ(content_of(file()), "first\n");
    expect_only_target();
}

TEST_F(AtomicFileWindows, ReplacesAnOldFile) {
    // The longer first text would leave its tail behind if the second write went over the old
    // bytes without cutting the file.
    write_file_atomically(utf8(file()), "first, and longer than the second\n");
    write_file_atomically(utf8(file()), "second\n");
    EXPECT_EQ(content_of(file()), "second\n");
    expect_only_target();
}

// A reader that does not share deletion (as many do) blocks the replacement
// while it holds the file: the writer waits for it a moment, then gives up
// with the old file whole.
HANDLE open_for_reading(const fs::path& path) {
    return CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST_F(AtomicFileWindows, WaitsForAReaderThatLetsGoSoon) {
    write_file_atomically(utf8(file()), "old\n");
    const HANDLE reader = open_for_reading(file());
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    std::thread release([reader] {
        // The write below starts while the handle is still open, so it succeeds only if the writer
        // keeps trying for about this long.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        CloseHandle(reader);
    });
    write_file_atomically(utf8(file()), "new\n");
    release.join();
    EXPECT_EQ(content_of(file()), "new\n");
    expect_only_target();
}

TEST_F(AtomicFileWindows, GivesUpOnAReaderThatHoldsOnAndKeepsTheOldFile) {
    write_file_atomically(utf8(file()), "old\n");
    const HANDLE reader = open_for_reading(file());
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(write_file_atomically(utf8(file()), "new\n"), FileWriteError);
    const auto waited = std::chrono::steady_clock::now() - started;
    CloseHandle(reader);
    EXPECT_LT(waited, std::chrono::seconds(10)) << "it must give up, not hang";
    EXPECT_EQ(content_of(file()), "old\n");
    expect_only_target();
}

TEST_F(AtomicFileWindows, FailsClearlyInAMissingFolder) {
    try {
        write_file_atomically(utf8(folder_ / L"missing" / L"report.html"), "x");
        FAIL() << "no error";
    } catch (const FileWriteError& error) {
        EXPECT_NE(std::string(error.what()).find("could not write"), std::string::npos);
    }
    expect_only_target();
}

}  // namespace
}  // namespace site_assessment::report
