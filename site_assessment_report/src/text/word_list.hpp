#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace site_assessment {

// "a", "a or b", "a, b or c"; with an empty conjunction "a, b, c".
std::string joined(const std::vector<std::string>& items, std::string_view conjunction = "");

// Appends item unless the list holds it already.
void add_unique(std::vector<std::string>& list, const std::string& item);

}  // namespace site_assessment
