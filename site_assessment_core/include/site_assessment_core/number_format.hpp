#pragma once

#include <string>

namespace site_assessment {

// Fixed-point text with the given number of decimals, rounded to nearest with
// ties to even on the exact double, independent of the locale ("12.3", "5.0").
std::string format_fixed(double value, int decimals);

// The double nearest to the value rounded as format_fixed rounds it.
double round_to_decimals(double value, int decimals);

}  // namespace site_assessment
