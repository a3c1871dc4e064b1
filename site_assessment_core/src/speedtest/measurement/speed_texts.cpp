/*
 * Formats rates with one decimal and latencies without decimals; an absent latency gives two
 * hyphens, not a number.
 */
#include "site_assessment_core/speed_texts.hpp"

#include "site_assessment_core/number_format.hpp"

namespace site_assessment {

std::string rate_text(double mbps) { return format_fixed(mbps, 1) + " Mbps"; }

std::string milliseconds_text(std::optional<double> milliseconds) {
    return milliseconds ? format_fixed(*milliseconds, 0) + " ms" : "--";
}

}  // namespace site_assessment
