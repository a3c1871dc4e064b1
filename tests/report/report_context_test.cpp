/*
 * Checks how one moment is written as local text and as ISO 8601 in several time zones, and what a
 * report context holds for a region. The zone is process-wide state, so each case keeps a TimeZone
 * alive around its calls and the old value returns before the next case.
 */
#include "site_assessment_report/report_context.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>

namespace site_assessment::report {
namespace {

// Sets TZ for the scope and puts the old value back afterwards.
class TimeZone {
  public:
    explicit TimeZone(const char* zone) {
        if (const char* old = ::getenv("TZ")) {
            old_ = old;
        }
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~TimeZone() {
        // An unset TZ is not the same as an empty one, so it is removed again rather than set to
        // "".
        if (old_) {
            ::setenv("TZ", old_->c_str(), 1);
        } else {
            ::unsetenv("TZ");
        }
        ::tzset();
    }

  private:
    std::optional<std::string> old_;
};

TEST(LocalTimeText, LocalTimeWithItsOffset) {
    // 2026-04-21 12:03:12 UTC
    const auto time = std::chrono::system_clock::time_point(std::chrono::seconds(1776772992));
    // POSIX zones count hours west of UTC, so <+02>-2 lies two hours east and 12:03:12 becomes
    // 14:03:12.
    const std::pair<const char*, const char*> cases[] = {
        {"UTC0", "2026-04-21 12:03:12 +00:00"},
        {"<+02>-2", "2026-04-21 14:03:12 +02:00"},
        {"<-03>3", "2026-04-21 09:03:12 -03:00"},
        {"<+0530>-5:30", "2026-04-21 17:33:12 +05:30"},
        {"<-0930>9:30", "2026-04-21 02:33:12 -09:30"},
    };
    for (const auto& [zone, text] : cases) {
        const TimeZone scope(zone);
        EXPECT_EQ(local_time_text(time), text) << zone;
        std::string iso = text;
        // Index 10 is the space after the date and 19 the one before the offset, which gives
        // 2026-04-21T14:03:12+02:00 in the second case.
        iso[10] = 'T';
        iso.erase(19, 1);
        EXPECT_EQ(iso8601_time_text(time), iso) << zone;
    }
}

TEST(ReportContext, NamesTheRegionsGatewayAndThisComputer) {
    const auto now = std::chrono::system_clock::now();
    const ReportContext context = report_context("WEST", now, FrontEnd::command_line);
    EXPECT_EQ(context.region, "WEST");
    EXPECT_EQ(context.gateway, "tunnel-west.orvantis.cloud");
    EXPECT_EQ(context.finished_at, now);
    EXPECT_EQ(context.local_time, local_time_text(now));
    EXPECT_FALSE(context.computer_name.empty());
    EXPECT_EQ(context.program_version, program_version());
    EXPECT_FALSE(program_version().empty());
}

}  // namespace
}  // namespace site_assessment::report
