#include <windows.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "site_assessment_core/windows_text.hpp"
#include "site_assessment_report/atomic_file.hpp"
#include "temporary_name.hpp"

namespace site_assessment::report {

namespace {

namespace fs = std::filesystem;

// Random names practically never meet; a hundred in a row that do mean that
// something other than chance takes them.
constexpr int TEMPORARY_NAME_ATTEMPTS = 100;
// A reader (a browser, a virus scanner) that holds the old file open without
// sharing its deletion blocks the replacement for a moment.
constexpr int REPLACE_ATTEMPTS = 20;
constexpr std::chrono::milliseconds REPLACE_PAUSE{50};

[[noreturn]] void fail(const std::string& path, const std::string& reason) {
    throw FileWriteError("could not write " + path + ": " + reason);
}

[[noreturn]] void fail(const std::string& path, DWORD error) {
    fail(path, system_error_text(error));
}

// Temporary files not yet moved into place, so that a second Ctrl-C that ends
// the process at once leaves none behind.
struct Unfinished {
    std::mutex lock;
    std::vector<std::wstring> paths;
    bool ending = false;  // no new files: the process ends right away
};

Unfinished& unfinished() {
    static Unfinished instance;
    return instance;
}

bool held_by_another(DWORD error) {
    return error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION ||
           error == ERROR_ACCESS_DENIED;
}

// Owns the temporary file until it has replaced the target.
class TemporaryFile {
  public:
    TemporaryFile(const fs::path& target, const TemporaryNameSource& random_part) {
        const fs::path directory = target.has_parent_path() ? target.parent_path() : fs::path(L".");
        const std::wstring stem = L"." + target.filename().wstring() + L".tmp-";
        for (int attempt = 0; attempt < TEMPORARY_NAME_ATTEMPTS; ++attempt) {
            path_ = (directory / (stem + wide_from_utf8(random_part()))).wstring();
            Unfinished& all = unfinished();
            const std::lock_guard guard(all.lock);
            if (all.ending) {
                error_ = ERROR_OPERATION_ABORTED;
                break;
            }
            // Shared for deletion only: an ending process may delete it while it is written.
            handle_ = CreateFileW(path_.c_str(), GENERIC_WRITE, FILE_SHARE_DELETE, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (handle_ != INVALID_HANDLE_VALUE) {
                all.paths.push_back(path_);
                return;
            }
            error_ = GetLastError();
            if (error_ != ERROR_FILE_EXISTS && error_ != ERROR_ALREADY_EXISTS) {
                break;
            }
        }
        path_.clear();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        close();
        if (!path_.empty()) {
            Unfinished& all = unfinished();
            const std::lock_guard guard(all.lock);
            DeleteFileW(path_.c_str());
            std::erase(all.paths, path_);
        }
    }

    DWORD open_error() const { return handle_ == INVALID_HANDLE_VALUE ? error_ : 0; }

    // 0 when every byte is written and on disk, else the error.
    DWORD write_all(std::string_view content) {
        while (!content.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(content.size(), 1U << 30));
            DWORD written = 0;
            if (!WriteFile(handle_, content.data(), chunk, &written, nullptr)) {
                return GetLastError();
            }
            content.remove_prefix(written);
        }
        if (!FlushFileBuffers(handle_)) {
            return GetLastError();
        }
        return close();
    }

    // 0 when the file now stands at target, else the error. A move, not
    // ReplaceFileW: that one leaves a stray temporary file behind each time
    // a reader blocks it (under Wine), and a report in the user's own folder
    // wants the folder's permissions anyway.
    DWORD replace(const fs::path& target) {
        DWORD error = 0;
        for (int attempt = 0; attempt < REPLACE_ATTEMPTS; ++attempt) {
            if (attempt > 0) {
                std::this_thread::sleep_for(REPLACE_PAUSE);
            }
            if (MoveFileExW(path_.c_str(), target.c_str(),
                            MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
                path_.clear();
                return 0;
            }
            error = GetLastError();
            if (!held_by_another(error)) {
                break;
            }
        }
        return error;
    }

  private:
    DWORD close() {
        if (handle_ == INVALID_HANDLE_VALUE) {
            return 0;
        }
        const bool closed = CloseHandle(handle_);
        handle_ = INVALID_HANDLE_VALUE;
        return closed ? 0 : GetLastError();
    }

    std::wstring path_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
};

// The file that path names; a path that names no file fails.
fs::path file_path(const std::string& path) {
    fs::path target;
    try {
        target = fs::path(wide_from_utf8(path));
    } catch (const std::invalid_argument&) {
        fail(path, "the name is not UTF-8");
    }
    if (!target.has_filename()) {
        fail(path, ERROR_DIRECTORY);
    }
    return target;
}

}  // namespace

void write_file_atomically(const std::string& path, std::string_view content) {
    write_file_atomically(path, content, random_name_part);
}

void write_file_atomically(const std::string& path, std::string_view content,
                           const TemporaryNameSource& random_part) {
    const fs::path target = file_path(path);
    TemporaryFile temporary(target, random_part);
    if (const DWORD error = temporary.open_error();
        error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) {
        fail(path, "no free temporary name in " + utf8_from_wide(target.parent_path().wstring()));
    } else if (error != 0) {
        fail(path, error);
    }
    if (const DWORD error = temporary.write_all(content); error != 0) {
        fail(path, error);
    }
    if (const DWORD error = temporary.replace(target); error != 0) {
        fail(path, error);
    }
}

void check_output_folder(const std::string& path) {
    const fs::path target = file_path(path);
    std::error_code ignored;
    if (fs::is_directory(target, ignored)) {
        fail(path, ERROR_DIRECTORY);
    }
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(L".");
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        fail(path, GetLastError());
    }
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        fail(path, ERROR_DIRECTORY);
    }
    // Access lists decide, so try: a file that goes when its handle closes.
    const fs::path probe =
        folder / (L".site-assessment-check-" + wide_from_utf8(random_name_part()));
    const HANDLE handle =
        CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        fail(path, GetLastError());
    }
    CloseHandle(handle);
}

void remove_unfinished_temporary_files() {
    Unfinished& all = unfinished();
    const std::lock_guard guard(all.lock);
    for (const std::wstring& path : all.paths) {
        DeleteFileW(path.c_str());  // gone once its writer's handle closes with the process
    }
    all.paths.clear();
    all.ending = true;
}

}  // namespace site_assessment::report
