#pragma once
// The text of one log record:
//   [2026-12-14T09:41:07.123Z INFO  lumo::logging] message
// the UTC time to the millisecond, the level padded to five characters, the target, the message
// unchanged (line breaks included).

#include "platform/sys/log.hpp"

#include <chrono>
#include <string>
#include <string_view>

namespace lumo::logging {

std::string_view level_name(log::Level level);

// A time before 1970 is stamped as 1970-01-01T00:00:00.000Z; milliseconds are cut, not rounded.
std::string format_timestamp(std::chrono::system_clock::time_point time);

// The line without its line feed.
std::string format_line(log::Level level, std::string_view target, std::string_view message,
                        std::chrono::system_clock::time_point time);

} // namespace lumo::logging
