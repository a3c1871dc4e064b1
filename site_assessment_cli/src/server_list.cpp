/*
 * Lays out speed test servers as a text table. Each server becomes a row of printable cells, a
 * first pass finds the widest cell of each column, and a second pads the cells to that width. The
 * header is an ordinary row, so it counts towards the widths and is all that an empty list prints.
 */
#include "server_list.hpp"

#include <algorithm>
#include <array>

#include "site_assessment_report/terminal_text.hpp"

namespace site_assessment::cli {

namespace {

constexpr std::size_t COLUMNS = 5;
using Row = std::array<std::string, COLUMNS>;

// Characters as a terminal shows them: UTF-8 continuation bytes take no room.
std::size_t shown_width(const std::string& text) {
    // Counts the bytes that are not of the form 10xxxxxx: "Zürich" has 7 bytes but counts 6.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0U) != 0x80U;
    }));
}

// Cells are made printable here, before measuring, so the widths fit the text that is printed.
Row row_of(const SpeedtestServerEntry& server) {
    return {
        report::printable(server.id), report::printable(server.sponsor),
        report::printable(server.name), report::printable(server.country),
        server.distance.empty() ? std::string("--") : report::printable(server.distance) + " km"};
}

}  // namespace

std::string server_list_text(const std::vector<SpeedtestServerEntry>& servers) {
    std::vector<Row> rows{{"ID", "Sponsor", "Name", "Country", "Distance"}};
    std::ranges::transform(servers, std::back_inserter(rows), row_of);
    std::array<std::size_t, COLUMNS> widths{};
    for (const Row& row : rows) {
        for (std::size_t column = 0; column < COLUMNS; ++column) {
            widths[column] = std::max(widths[column], shown_width(row[column]));
        }
    }
    std::string text;
    for (const Row& row : rows) {
        std::string line;
        for (std::size_t column = 0; column < COLUMNS; ++column) {
            line += row[column];
            if (column + 1 < COLUMNS) {
                // The width is the column's maximum, so the subtraction cannot go below zero: a
                // 3-wide cell in a 7-wide column gets 6 blanks. The last column gets none.
                line += std::string(widths[column] - shown_width(row[column]) + 2, ' ');
            }
        }
        text += line + '\n';
    }
    return text;
}

}  // namespace site_assessment::cli
