/*
 * Runs tables of inputs through the helpers behind a start by double click: whether a start was
 * one, which region a typed answer means, and where the report is saved. The helpers get their
 * input as arguments, so no console, clock or real folder is needed.
 */
#include "double_click.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace site_assessment::cli {
namespace {

// True needs both no arguments and a count of exactly 1. A count of 0 means the count failed, so a
// check for "fewer than 2" would break the last row.
TEST(DoubleClick, OnlyAnArgumentlessProgramAloneOnItsConsole) {
    struct Case {
        std::size_t arguments;
        std::size_t console_processes;
        bool double_click;
    };
    const std::vector<Case> cases{
        {0, 1, true},                  // Explorer made the console for it
        {0, 2, false},                 // a terminal's shell shares it
        {1, 1, false},                 // a shortcut with arguments: a plain run
        {2, 3, false}, {0, 0, false},  // no console at all (the count failed)
    };
    for (const Case& each : cases) {
        EXPECT_EQ(is_double_click_start(each.arguments, each.console_processes), each.double_click)
            << each.arguments << " arguments, " << each.console_processes << " processes";
    }
}

// Blank input picks EAST, and a trailing carriage return counts as blank.
TEST(DoubleClick, AnswersNameARegionOrNone) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {"", "EAST"},
        {"   ", "EAST"},
        {"\r", "EAST"},
        {"east", "EAST"},
        {" East \r", "EAST"},
        {"e", "EAST"},
        {"WEST", "WEST"},
        {"w", "WEST"},
        {"West", "WEST"},
        {"north", std::nullopt},
        {"eastwest", std::nullopt},
        {"we st", std::nullopt},
        {"1", std::nullopt},
    };
    for (const auto& [answer, region] : cases) {
        EXPECT_EQ(region_of_answer(answer), region) << '"' << answer << '"';
    }
}

TEST(DoubleClick, ReportPathNamesRegionDateAndTime) {
    std::tm local{};
    // std::tm counts years from 1900 and months from 0, so month 0 prints as 01.
    local.tm_year = 2026 - 1900;
    local.tm_mon = 0;
    local.tm_mday = 5;
    local.tm_hour = 7;
    local.tm_min = 3;
    local.tm_sec = 9;
    const std::filesystem::path documents = std::filesystem::path("home") / "Documents";
    EXPECT_EQ(double_click_report_path(documents, "WEST", local),
              documents / "Site Assessment" / "site-assessment-WEST-20260105-070309.html");
}

}  // namespace
}  // namespace site_assessment::cli
