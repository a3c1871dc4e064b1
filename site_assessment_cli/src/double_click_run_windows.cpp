/*
 * Guides a person without a command line through one run. It asks for a region, builds a report
 * path under the Documents folder and hands run_cli the same arguments that could have been typed.
 * Failures before the run print a message and return an exit status, so control comes back to
 * run_double_click, which holds the window open for a key. The question and the run share one stop
 * token.
 */
#include <windows.h>
// After windows.h, which declares what they use.
#include <shellapi.h>
#include <shlobj.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "console_windows.hpp"
#include "double_click.hpp"
#include "double_click_run.hpp"
#include "site_assessment_core/windows_text.hpp"

namespace site_assessment::cli {

namespace {

std::optional<std::filesystem::path> documents_folder() {
    wchar_t* found = nullptr;
    // KF_FLAG_CREATE makes the folder if it is missing. The system allocates the path, and the
    // caller must free it whether or not the call succeeded, hence CoTaskMemFree on both ways out.
    if (SHGetKnownFolderPath(FOLDERID_Documents, KF_FLAG_CREATE, nullptr, &found) != S_OK) {
        CoTaskMemFree(found);
        return std::nullopt;
    }
    std::filesystem::path folder(found);
    CoTaskMemFree(found);
    return folder;
}

// Nothing when the console was closed or the run was asked to stop.
std::optional<std::string> ask_region(const std::stop_token& stop) {
    for (;;) {
        std::cout << "Region, EAST or WEST [EAST]: " << std::flush;
        std::string answer;
        // A stop can arrive while the read waits, so the token is checked even after a line was
        // read.
        if (!std::getline(std::cin, answer) || stop.stop_requested()) {
            std::cout << '\n';
            return std::nullopt;
        }
        if (auto region = region_of_answer(answer)) {
            return region;
        }
        std::cout << "Please type EAST or WEST, or press Enter for EAST.\n";
    }
}

int assess(const AssessmentRunner& runner, const std::stop_token& stop) {
    const auto region = ask_region(stop);
    // No region without a stop means that input ended, which counts as a usage error.
    if (!region) {
        return stop.stop_requested() ? EXIT_STOPPED : EXIT_USAGE;
    }
    const auto documents = documents_folder();
    if (!documents) {
        std::cerr << "site-assessment-cli: cannot find the Documents folder\n";
        return EXIT_RUN_FAILED;
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_s(&local, &now);
    const std::filesystem::path report = double_click_report_path(*documents, *region, local);
    std::error_code error;
    std::filesystem::create_directories(report.parent_path(), error);
    if (error) {
        std::cerr << "site-assessment-cli: cannot make "
                  << utf8_from_wide(report.parent_path().wstring()) << ": " << error.message()
                  << '\n';
        return EXIT_RUN_FAILED;
    }

    const std::string report_text = utf8_from_wide(report.wstring());
    // The arguments are views into region and report_text, so both must live until run_cli
    // returns.
    const std::vector<std::string_view> args{"--region", *region, "--report", report_text};
    const int status = run_cli(args, CliStreams{std::cout, std::cerr, true}, runner, stop);
    // A failed check still leaves a report to open; with other statuses nothing is opened.
    if ((status == EXIT_ALL_PASSED || status == EXIT_CHECK_FAILED) &&
        std::filesystem::exists(report, error)) {
        std::cout << "\nReport: " << report_text << '\n';
        ShellExecuteW(nullptr, L"open", report.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
    }
    return status;
}

}  // namespace

int run_double_click(const AssessmentRunner& runner, std::stop_token stop) {
    turn_quick_edit_off();
    const int status = assess(runner, stop);
    std::cout << "\nPress any key to close this window." << std::flush;
    wait_for_key();
    return status;
}

}  // namespace site_assessment::cli
