/*
 * Decides what an output path means before anything is written to it: which format its extension
 * selects, and whether two paths would land on one file.
 */
#include "output_paths.hpp"

#include <filesystem>
#include <system_error>

#include "cli_options.hpp"
#include "site_assessment_report/letter_case.hpp"

namespace site_assessment::cli {

namespace {

namespace fs = std::filesystem;

// The path as far as the file system can tell without it existing.
fs::path resolved(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(fs::path(path), error);
    if (error) {
        return fs::path(path).lexically_normal();
    }
    // Resolves links in the part that exists and only normalizes the rest, so a file not yet
    // written can be compared too.
    fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : canonical;
}

}  // namespace

ReportFormat report_format_of(const std::string& path) {
    const std::string extension = report::lower_case(fs::path(path).extension().string());
    if (extension == ".html" || extension == ".htm") {
        return ReportFormat::html;
    }
    if (extension == ".json") {
        return ReportFormat::json;
    }
    throw UsageError("--report " + path +
                     ": the file name must end in .html, .htm or .json, which choose what is "
                     "written (a PDF report is saved from the window)");
}

bool same_file(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent finds two hard links to one file, whose paths differ. It gives false when a file
    // is missing, and the resolved paths then decide: "out.html" and "./out.html" match.
    return fs::equivalent(fs::path(a), fs::path(b), error) || resolved(a) == resolved(b);
}

}  // namespace site_assessment::cli
