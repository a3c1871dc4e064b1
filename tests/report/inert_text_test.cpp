/*
 * Checks that text from outside cannot drive or reorder the display it ends up on. The first test
 * feeds single strings to the replacing function and compares the exact result; the second puts
 * such strings into whole reports, renders them in four formats and searches the output for
 * forbidden sequences. It also checks that ordinary letters come through, because an output that
 * simply dropped the text would pass the search.
 */
#include "site_assessment_report/inert_text.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>

#include "sample_reports.hpp"
#include "site_assessment_report/report_context.hpp"
#include "site_assessment_report/report_html.hpp"
#include "site_assessment_report/report_json.hpp"
#include "site_assessment_report/report_prometheus.hpp"
#include "site_assessment_report/report_text.hpp"

namespace site_assessment::report {
namespace {

using namespace sample_reports;

// The UTF-8 bytes of U+FFFD, the replacement character.
const std::string REPLACED = "\xEF\xBF\xBD";

TEST(InertText, KeepsLettersAndReplacesWhatCouldDriveOrReorderTheDisplay) {
    struct Case {
        std::string name;
        std::string text;
        std::string inert;
    };
    // Bytes that are not valid UTF-8 are replaced one by one: the overlong slash gives two
    // characters, the surrogate three, the value past U+10FFFF four. A well-formed control gives
    // one, even when it takes two or three bytes. The row with NUL passes its length, 8, since the
    // text would otherwise end at the NUL. Some literals are split because a hex escape would
    // swallow a following digit or letter such as 2 or b.
    const Case cases[] = {
        {"Latin letters", "Zürich, Kraków", "Zürich, Kraków"},
        {"CJK", "東京", "東京"},
        {"right-to-left scripts", "שלום مرحبا", "שלום مرحبا"},
        {"a replacement character already there", REPLACED, REPLACED},
        {"right-to-left override and pop", "ISP \u202Emoc.evil\u202C",
         "ISP " + REPLACED + "moc.evil" + REPLACED},
        {"isolates", "\u2066a\u2067b\u2068c\u2069",
         REPLACED + "a" + REPLACED + "b" + REPLACED + "c" + REPLACED},
        {"bidi marks", "a\u200Eb\u200Fc\u061C", "a" + REPLACED + "b" + REPLACED + "c" + REPLACED},
        {"escape sequence", "\x1B[31mred", REPLACED + "[31mred"},
        {"tab, line feed, NUL, DEL", std::string("a\tb\nc\0d\x7F", 8),
         "a" + REPLACED + "b" + REPLACED + "c" + REPLACED + "d" + REPLACED},
        {"C1 control (CSI)",
         "\xC2\x9B"
         "2J",
         REPLACED + "2J"},
        {"a lone 0xFF",
         "a\xFF"
         "b",
         "a" + REPLACED + "b"},
        {"overlong slash", "\xC0\xAF", REPLACED + REPLACED},
        {"surrogate", "\xED\xA0\x80", REPLACED + REPLACED + REPLACED},
        {"cut off at the end", "東\xE4\xBA", "東" + REPLACED + REPLACED},
        {"past U+10FFFF", "\xF4\x90\x80\x80", REPLACED + REPLACED + REPLACED + REPLACED},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(inert_text(c.text), c.inert) << c.name;
    }
}

// What may never reach an output, written as the bytes or as a JSON escape.
const std::string NEVER_SHOWN[] = {"\u202E", "\u202C", "\u2066",  "\u2069",  "\xC2\x9B",
                                   "\xFF",   "\x1B",   "\\u001b", "\\u009b", "\\u202e"};

TEST(InertText, NoOutputCarriesTheControlsOfOutsideText) {
    const ReportContext context =
        report_context("EAST", std::chrono::system_clock::now(), FrontEnd::command_line);
    // The lambdas give the four renderers one signature, so that both loops below can run the same
    // checks on each.
    const std::pair<std::string, std::function<std::string(const RunView&)>> outputs[] = {
        {"text", [](const RunView& view) { return report_text(view); }},
        {"JSON", [](const RunView& view) { return report_json(view); }},
        {"HTML", [](const RunView& view) { return report_html(view); }},
        {"Prometheus", [](const RunView& view) { return report_prometheus(view); }},
    };
    // The hostile text sits in the server label of a measured run and in the error text of one
    // that was not.
    for (const bool measured : {true, false}) {
        const AssessmentReport report = hostile_report(measured);
        for (const auto& [format, render] : outputs) {
            SCOPED_TRACE(format + (measured ? ", server label" : ", error text"));
            const std::string shown = render(run_view(report, context, 1.0));
            // Searches for raw bytes and for JSON escapes, since an escaped control comes back to
            // life once the JSON is parsed.
            for (const std::string& never : NEVER_SHOWN) {
                EXPECT_EQ(shown.find(never), std::string::npos) << never << " in\n" << shown;
            }
            // Metrics are asked for the word only in the measured run, where it belongs to the
            // server label; the error text is not demanded of them.
            if (format != "Prometheus" || measured) {
                EXPECT_NE(shown.find("Zürich"), std::string::npos) << shown;
            }
        }
    }
    // A login page's redirect target and the environment's proxy come from outside too.
    AssessmentReport portal = behind_login_page();
    // Relies on the sample report having a connectivity check, as the optional is dereferenced.
    portal.connectivity_check->location = "http://portal.example/\u202Elogin\x1B[2J";
    portal.speedtest_proxy = EnvironmentProxy{"https_proxy", "http://proxy\xC2\x9B.example:1"};
    for (const auto& [format, render] : outputs) {
        SCOPED_TRACE(format + ", login page and proxy");
        const std::string shown = render(run_view(portal, context, 1.0));
        for (const std::string& never : NEVER_SHOWN) {
            EXPECT_EQ(shown.find(never), std::string::npos) << never << " in\n" << shown;
        }
    }
    // Parsing first compares the decoded string and not its JSON spelling. Each control has become
    // one replacement character, while the letters and spaces around them stay in place.
    EXPECT_EQ(nlohmann::json::parse(report_json(
                  run_view(hostile_report(true), context, 1.0)))["speed_results"]["server"],
              "ISP " + REPLACED + "moc.evil" + REPLACED + " " + REPLACED + "Zürich" + REPLACED +
                  " " + REPLACED + "2J " + REPLACED + " " + REPLACED + "[31m red");
}

}  // namespace
}  // namespace site_assessment::report
