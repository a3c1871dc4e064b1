/*
 * Joins words into a readable list and appends to a list without duplicates, comparing items as
 * whole strings.
 */
#include "text/word_list.hpp"

#include <algorithm>

namespace site_assessment {

std::string joined(const std::vector<std::string>& items, std::string_view conjunction) {
    const std::string last = conjunction.empty() ? ", " : " " + std::string(conjunction) + " ";
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            // For a, b, c with "or", i = 1 adds a comma and i = 2, the last, adds " or ".
            text += i + 1 == items.size() ? last : ", ";
        }
        text += items[i];
    }
    return text;
}

void add_unique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) {
        list.push_back(item);
    }
}

}  // namespace site_assessment
