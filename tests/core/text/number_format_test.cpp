#include "site_assessment_core/number_format.hpp"

#include <gtest/gtest.h>

#include <clocale>

namespace site_assessment {
namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

TEST(FormatFixed, RoundsToNearestTiesToEvenOnTheExactDouble) {
    const FixedCase cases[] = {
        {0.25, 1, "0.2"},                         // exact tie, to even
        {0.35, 1, "0.3"},                         // the double lies just below 0.35
        {12.35, 1, "12.3"},                       // just below
        {4.95, 1, "5.0"},                         // just above
        {15.25, 1, "15.2"},                       // exact tie
        {48.0, 1, "48.0"},                        // one digit even when zero
        {0.0, 1, "0.0"},        {12.5, 0, "12"},  // tie to even
        {13.5, 0, "14"},        {0.4, 0, "0"},
        {1234.56, 1, "1234.6"}, {-0.04, 1, "0.0"},  // never "-0.0"
        {-1.25, 1, "-1.2"},     {1e15, 1, "1000000000000000.0"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_fixed(c.value, c.decimals), c.text) << c.value << " to " << c.decimals;
    }
}

TEST(FormatFixed, IgnoresTheLocale) {
    // A German desktop writes decimal commas with printf; our texts must not.
    if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) {
        std::setlocale(LC_ALL, "C.UTF-8");
    }
    EXPECT_EQ(format_fixed(12.34, 1), "12.3");
    std::setlocale(LC_ALL, "C");
}

TEST(RoundToDecimals, GivesTheDoubleOfTheRoundedText) {
    EXPECT_EQ(round_to_decimals(3000.05, 1), 3000.1);  // 3000.05 lies above the tie
    EXPECT_EQ(round_to_decimals(0.25, 1), 0.2);
    EXPECT_EQ(round_to_decimals(2000.449, 1), 2000.4);
}

}  // namespace
}  // namespace site_assessment
