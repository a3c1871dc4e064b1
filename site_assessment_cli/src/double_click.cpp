/*
 * Holds the decisions of a double-click run that need no console or Windows call: whether it is
 * one, which region an answer means and where the report goes. Results depend on the arguments
 * alone, so the caller supplies the process count, folder and time.
 */
#include "double_click.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace site_assessment::cli {

bool is_double_click_start(std::size_t argument_count, std::size_t console_process_count) {
    return argument_count == 0 && console_process_count == 1;
}

std::optional<std::string> region_of_answer(std::string_view answer) {
    // isspace and toupper are defined only for unsigned char values and EOF, so a negative char is
    // converted first.
    const auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!answer.empty() && blank(answer.front())) {
        answer.remove_prefix(1);
    }
    while (!answer.empty() && blank(answer.back())) {
        answer.remove_suffix(1);
    }
    std::string word(answer);
    std::transform(word.begin(), word.end(), word.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    // " w " is trimmed and raised to "W" and gives WEST; blanks alone end up empty and give EAST.
    if (word.empty() || word == "E" || word == "EAST") {
        return "EAST";
    }
    if (word == "W" || word == "WEST") {
        return "WEST";
    }
    return std::nullopt;
}

std::filesystem::path double_click_report_path(const std::filesystem::path& documents,
                                               std::string_view region, const std::tm& local_time) {
    std::array<char, 32> stamp{};
    std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local_time);
    return documents / "Site Assessment" /
           ("site-assessment-" + std::string(region) + "-" + stamp.data() + ".html");
}

}  // namespace site_assessment::cli
