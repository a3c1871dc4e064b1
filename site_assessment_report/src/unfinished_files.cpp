/*
 * Keeps a process-wide list of temporary files that still have to be renamed or unlinked, so that
 * they can be removed when the process ends. Each function does its file step and its list update
 * under the same mutex, so no other thread using these functions sees one without the other.
 */
#include "unfinished_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <utility>
#include <vector>

#include "site_assessment_report/atomic_file.hpp"

namespace site_assessment::report {

namespace {

struct Unfinished {
    std::mutex lock;
    std::vector<std::pair<int, std::string>> files;
    bool ending = false;  // no new names: the process ends right away
};

Unfinished& unfinished() {
    // Built on first use; C++ makes this initialization thread-safe.
    static Unfinished instance;
    return instance;
}

}  // namespace

int name_unfinished(int directory_fd, const std::string& name,
                    const std::function<int()>& give_name) {
    Unfinished& all = unfinished();
    const std::lock_guard guard(all.lock);
    if (all.ending) {
        return ECANCELED;
    }
    const int error = give_name();
    if (error == 0) {
        // The descriptor is stored as a number, not duplicated, so the directory must stay open
        // until the name is finished or removed.
        all.files.emplace_back(directory_fd, name);
    }
    return error;
}

int finish_unfinished(int directory_fd, const std::string& name,
                      const std::function<int()>& take_name) {
    Unfinished& all = unfinished();
    const std::lock_guard guard(all.lock);
    const int error = take_name();
    if (error == 0) {
        std::erase(all.files, std::pair(directory_fd, name));
    }
    return error;
}

void remove_unfinished_temporary_files() {
    Unfinished& all = unfinished();
    const std::lock_guard guard(all.lock);
    for (const auto& [directory_fd, name] : all.files) {
        ::unlinkat(directory_fd, name.c_str(), 0);
    }
    all.files.clear();
    // Set before the lock is released, so a waiting name_unfinished() returns ECANCELED without
    // calling give_name.
    all.ending = true;
}

}  // namespace site_assessment::report
