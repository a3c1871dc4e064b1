#include "text/word_list.hpp"

namespace site_assessment {

std::string joined(const std::vector<std::string>& items, std::string_view conjunction) {
    const std::string last = conjunction.empty() ? ", " : " " + std::string(conjunction) + " ";
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) {
            text += i + 1 == items.size() ? last : ", ";
        }
        text += items[i];
    }
    return text;
}

}  // namespace site_assessment
