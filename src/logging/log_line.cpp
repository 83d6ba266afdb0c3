/*
 * Builds a record's text in one growing string: format_line writes the bracketed head with the
 * help of append_timestamp and level_name, then adds the message. format_timestamp runs the same
 * append_timestamp on an empty string, so both give identical stamps.
 */
#include "src/logging/log_line.hpp"

#include <fmt/format.h>

#include <iterator>

namespace lumo::logging {
namespace {

void append_timestamp(std::string& out, std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto since_epoch = std::max(time.time_since_epoch(), system_clock::duration::zero());
    const auto ms = floor<milliseconds>(since_epoch);
    // Whole days give the calendar date, the rest of `ms` the time of day: 90061001 ms is 1 day
    // and 3661001 ms, stamped 1970-01-02T01:01:01.001Z.
    const auto day = floor<days>(ms);
    const year_month_day date{sys_days{day}};
    const hh_mm_ss clock{ms - day};
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z", static_cast<int>(date.year()),
                   static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), clock.hours().count(),
                   clock.minutes().count(), clock.seconds().count(), clock.subseconds().count());
}

} // namespace

std::string_view level_name(log::Level level) {
    switch (level) {
        case log::Level::Error: return "ERROR";
        case log::Level::Warn: return "WARN";
        case log::Level::Info: return "INFO";
        case log::Level::Debug: return "DEBUG";
        case log::Level::Trace: return "TRACE";
    }
    return "TRACE";
}

std::string format_timestamp(std::chrono::system_clock::time_point time) {
    std::string out;
    append_timestamp(out, time);
    return out;
}

std::string format_line(log::Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time) {
    std::string line;
    // 34 is the fixed part: '[' 1, timestamp 24, blank 1, level 5, blank 1, "] " 2.
    line.reserve(34 + target.size() + message.size());
    line += '[';
    append_timestamp(line, time);
    fmt::format_to(std::back_inserter(line), " {:<5} {}] ", level_name(level), target);
    line += message;
    return line;
}

} // namespace lumo::logging
