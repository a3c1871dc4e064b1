/*
 * Renders the allow-list rows as a heading, a short introduction and one HTML table; with no rows
 * the table still has its header.
 */
#include "allow_list_html.hpp"

#include "site_assessment_report/html_text.hpp"

namespace site_assessment::report {

std::string allow_list_html(const std::vector<AllowListRow>& rows) {
    std::string html =
        "<h2>What the site's network must allow</h2>\n"
        "<p>Outbound from the cameras and this computer, for the site's IT; the last two "
        "columns say what this run reached.</p>\n"
        "<table class=\"grid allow\" width=\"100%\" cellspacing=\"0\" cellpadding=\"4\">\n"
        "<tr><th>Destination</th><th>Host</th><th>Traffic</th><th>Needed by</th>"
        "<th>Address this run tried</th><th>Answer</th></tr>\n";
    for (const AllowListRow& row : rows) {
        html += "<tr>";
        // The cells must stay in the order of the headings above. Pointers are listed because an
        // initializer list of strings would copy each one.
        for (const std::string* cell : {&row.destination, &row.host, &row.traffic, &row.needed_by,
                                        &row.addresses, &row.answer}) {
            // The rows hold plain text, so each cell is escaped here, exactly once.
            html += "<td>" + html_escaped(*cell) + "</td>";
        }
        html += "</tr>\n";
    }
    return html + "</table>\n";
}

}  // namespace site_assessment::report
