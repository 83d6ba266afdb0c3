/*
 * Pins the exact text of a log line and of its UTC timestamp, using time points built from a
 * calendar day plus an offset, so the results depend on neither the clock nor the time zone.
 */
#include "src/logging/log_line.hpp"

#include <gtest/gtest.h>

namespace lumo::logging {
namespace {

using lumo::log::Level;
using namespace std::chrono;

// The sum is in nanoseconds, so it is cast to the clock's own tick, which may be coarser. Days
// from 1900 to 2099 fit in 64-bit nanoseconds around 1970.
system_clock::time_point at(sys_days day, nanoseconds since_midnight) {
    return system_clock::time_point(duration_cast<system_clock::duration>(day.time_since_epoch() + since_midnight));
}

TEST(LogLine, ExactFormat) {
    const auto t = at(2026y / December / 14, 9h + 41min + 7123ms);
    struct Case {
        Level level;
        const char* target;
        const char* message;
        const char* line;
    };
    // Level names are padded to five columns so that targets line up. An empty message still
    // leaves the blank after the bracket, and a line break in a message is kept as it is.
    const Case cases[] = {
        {Level::Info, "lumo::logging", "日志记录已开启", "[2026-12-14T09:41:07.123Z INFO  lumo::logging] 日志记录已开启"},
        {Level::Warn, "lumo::wall", "[load] x", "[2026-12-14T09:41:07.123Z WARN  lumo::wall] [load] x"},
        {Level::Error, "gpu", "e", "[2026-12-14T09:41:07.123Z ERROR gpu] e"},
        {Level::Debug, "quillon::render", "", "[2026-12-14T09:41:07.123Z DEBUG quillon::render] "},
        {Level::Trace, "dornlet::table", "a\nb", "[2026-12-14T09:41:07.123Z TRACE dornlet::table] a\nb"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumo::logging::format_line(c.level, c.target, c.message, t), c.line);
}

TEST(LogLine, TimestampCutsToMillisecondsAndClampsAt1970) {
    struct Case {
        system_clock::time_point time;
        const char* stamp;
    };
    // Fractions are cut, not rounded: 7999999us stays at 07.999 and does not become 08.000. Half a
    // second before 1970 already gives the epoch itself.
    const Case cases[] = {
        {at(2026y / December / 14, 9h + 41min + 7123900us), "2026-12-14T09:41:07.123Z"},
        {at(2026y / December / 14, 9h + 41min + 7999999us), "2026-12-14T09:41:07.999Z"},
        {at(2024y / February / 29, 23h + 59min + 59s + 999ms), "2024-02-29T23:59:59.999Z"},
        {at(2000y / January / 1, 0s), "2000-01-01T00:00:00.000Z"},
        {system_clock::time_point{}, "1970-01-01T00:00:00.000Z"},
        {at(1969y / December / 31, 23h + 59min + 59s + 500ms), "1970-01-01T00:00:00.000Z"},
        {at(1900y / March / 1, 12h), "1970-01-01T00:00:00.000Z"},
        {at(2099y / December / 31, 23h + 59min + 59s), "2099-12-31T23:59:59.000Z"},
    };
    for (const auto& c : cases) EXPECT_EQ(lumo::logging::format_timestamp(c.time), c.stamp);
}

} // namespace
} // namespace lumo::logging
