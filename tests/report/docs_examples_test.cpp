// The examples in the docs are the renderers' own output for the sample
// reports, so they change when the output does. A failure prints the block
// as it must read now.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "sample_reports.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_text.hpp"
#include "site_assessment_report/run_view.hpp"

namespace site_assessment::report {
namespace {

// A file that cannot be opened yields an empty string, not an error; the tests then fail because
// no block is found.
std::string doc(const std::string& name) {
    std::ifstream file(std::string(DOCS_DIR) + "/" + name);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every fenced block of the page with the given info string, in order.
std::vector<std::string> fenced_blocks(const std::string& page, const std::string& info) {
    std::vector<std::string> blocks;
    // The leading newline means a fence counts only at the start of a line that is not the first
    // of the page.
    const std::string opening = "\n```" + info + "\n";
    for (auto start = page.find(opening); start != std::string::npos;
         start = page.find(opening, start + 1)) {
        const auto body = start + opening.size();
        const auto end = page.find("\n```\n", body);
        if (end == std::string::npos) {
            // A fence that is never closed ends the search, and the blocks found so far are kept.
            break;
        }
        // The extra character keeps the newline before the closing fence. For a block holding the
        // line ab the result is "ab\n", which can equal rendered text that ends in a newline.
        blocks.push_back(page.substr(body, end + 1 - body));
    }
    return blocks;
}

// Everything that would vary between runs or computers is fixed here, so the rendered output can
// be compared with the docs. The time_t and the text after it are the same instant in UTC; change
// them together.
const ReportContext CONTEXT{"EAST",
                            "tunnel-east.orvantis.cloud",
                            std::chrono::system_clock::from_time_t(1797294952),
                            "2026-12-15 00:35:52 +00:00",
                            "site-pc-07",
                            "0.1.0",
                            FrontEnd::command_line};

// Compares whole blocks exactly, so a difference of one space counts as not found.
bool has_block(const std::vector<std::string>& blocks, const std::string& wanted) {
    return std::find(blocks.begin(), blocks.end(), wanted) != blocks.end();
}

TEST(DocsExamples, TheUsageTextExamplesAreTheTextRenderersOutput) {
    const std::vector<std::string> blocks = fenced_blocks(doc("usage.md"), "");
    const std::string passing =
        report_text(run_view(sample_reports::all_pass_in_detail(), CONTEXT, 31.4));
    EXPECT_TRUE(has_block(blocks, passing)) << "docs/usage.md must show:\n" << passing;

    const std::string filtered =
        report_text(run_view(sample_reports::udp_filtered(), CONTEXT, 31.4));
    // The page shows this output from its findings heading to the end. If the heading were gone,
    // find() would return npos and substr() would throw, which fails the test.
    const std::string findings = filtered.substr(filtered.find("Findings\n"));
    EXPECT_TRUE(has_block(blocks, findings)) << "docs/usage.md must show:\n" << findings;
}

TEST(DocsExamples, TheLoginPageExampleIsTheTextRenderersOutput) {
    const std::string text =
        report_text(run_view(sample_reports::behind_login_page(), CONTEXT, 31.4));
    // Cut like the usage example: the block in the docs must run from the findings heading to the
    // end of the report.
    const std::string findings = text.substr(text.find("Findings\n"));
    EXPECT_TRUE(has_block(fenced_blocks(doc("reading-results.md"), ""), findings))
        << "docs/reading-results.md must show:\n"
        << findings;
}

TEST(DocsExamples, TheReferenceJsonExampleIsTheJsonRenderersOutput) {
    // Just the first json block of the page is compared, so the report example must stay ahead of
    // any other. Both sides are parsed first, so indentation and line breaks may differ.
    const std::vector<std::string> blocks = fenced_blocks(doc("reference.md"), "json");
    ASSERT_FALSE(blocks.empty());
    const std::string rendered =
        report_json(run_view(sample_reports::udp_filtered(), CONTEXT, 31.4));
    // Key order included: the example is the output, not a hand-made likeness.
    EXPECT_EQ(nlohmann::ordered_json::parse(blocks.front()),
              nlohmann::ordered_json::parse(rendered))
        << "docs/reference.md must show:\n"
        << nlohmann::ordered_json::parse(rendered).dump(2);
}

}  // namespace
}  // namespace site_assessment::report
