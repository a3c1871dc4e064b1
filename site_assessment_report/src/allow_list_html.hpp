#pragma once

#include <string>
#include <vector>

#include "site_assessment_report/allow_list.hpp"

namespace site_assessment::report {

// The section "What the site's network must allow": a heading, one line on
// what it is for, and the rows as a table.
std::string allow_list_html(const std::vector<AllowListRow>& rows);

}  // namespace site_assessment::report
