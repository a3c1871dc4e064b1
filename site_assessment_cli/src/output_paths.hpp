#pragma once

#include <string>

namespace site_assessment::cli {

// What --report writes, chosen by its file's extension.
enum class ReportFormat { html, json };

// The format the extension of path asks for, in any letter case: .html and
// .htm a web page, .json the JSON document. Any other extension throws
// UsageError that names those the command line writes.
ReportFormat report_format_of(const std::string& path);

// Whether a and b name one file: the same path once made absolute, with the
// links of its existing part resolved, or two names of one existing file.
bool same_file(const std::string& a, const std::string& b);

}  // namespace site_assessment::cli
