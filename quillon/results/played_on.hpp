#pragma once
// The results panel's last line: when the play happened, in local civil time from the system's
// time-zone file, or UTC when that file is missing or unreadable.

#include <cstdint>
#include <filesystem>
#include <string>

namespace quillon::results {

// Whole Unix seconds of a count of 100 ns ticks since 0001-01-01 00:00 UTC (the count taken as
// unsigned).
std::int64_t unix_seconds_of_ticks(std::int64_t ticks);

// "Played on 7 March 2025 09:05" for the moment `unix_seconds` shifted by `offset` seconds.
std::string played_on_text_at(std::int64_t unix_seconds, std::int32_t offset);

// The offset in seconds at `unix_seconds` from the TZif file at `zone_file`; 0 (UTC) when it is
// missing, larger than 1 MiB or does not read.
std::int32_t local_offset(const std::filesystem::path& zone_file, std::int64_t unix_seconds);

// The line for a play time, in the local time of "/etc/localtime".
std::string played_on_text(std::int64_t ticks);

} // namespace quillon::results
