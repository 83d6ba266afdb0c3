/*
 * Turns a tick count into a line of local date and time. The ticks become Unix seconds, those
 * select an offset from the zone file, and the shifted seconds are split into a day number and a
 * second of the day. The day number then becomes a date by integer arithmetic alone.
 */
#include "quillon/results/played_on.hpp"

#include <array>
#include <span>
#include <system_error>

#include <fmt/format.h>

#include "platform/sys/file.hpp"
#include "quillon/results/tzif.hpp"

namespace quillon::results {

namespace {

// A zone file is a few kilobytes; anything this large is not one and would only cost the frame.
constexpr std::uintmax_t max_zone_file = 1u << 20;
constexpr std::int64_t unix_epoch_seconds = 62'135'596'800;  // 0001-01-01 to 1970-01-01

constexpr std::array<const char*, 12> month_names = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

// C++ division truncates towards zero, which would put moments before 1970 on the wrong day: -1 /
// 86400 is 0, but the day is -1.
std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

} // namespace

std::int64_t unix_seconds_of_ticks(std::int64_t ticks) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(ticks) / 10'000'000u) - unix_epoch_seconds;
}

std::string played_on_text_at(std::int64_t unix_seconds, std::int32_t offset) {
    const std::int64_t local = unix_seconds + offset;
    const std::int64_t days = floor_div(local, 86400);
    const std::int64_t sod = local - 86400 * days;
    const std::int64_t hour = sod / 3600, minute = sod % 3600 / 60;

    // Days to the proleptic Gregorian calendar, in 400-year eras starting on 1 March.
    const std::int64_t z = days + 719'468;
    const std::int64_t era = floor_div(z, 146'097);
    const std::int64_t doe = z - 146'097 * era;
    // Year of the era, 0 to 399, with the leap days taken out. For 1 January 1970, z is 719468,
    // era 4, doe 135080 and yoe 369.
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    const std::int64_t day = doy - (153 * mp + 2) / 5 + 1;
    // Zero-based to index month_names: mp counts from March, so 10 becomes 0, January. January and
    // February end the shifted year, hence the 1 added to the year below.
    const std::int64_t month = mp < 10 ? mp + 2 : mp - 10;
    const std::int64_t year = yoe + 400 * era + (month <= 1 ? 1 : 0);
    return fmt::format("Played on {} {} {} {:02}:{:02}", day, month_names[static_cast<std::size_t>(month)], year,
                       hour, minute);
}

std::int32_t local_offset(const std::filesystem::path& zone_file, std::int64_t unix_seconds) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(zone_file, ec);
    if (ec || size > max_zone_file) return 0;
    const auto text = lumo::sys::read_file(zone_file);
    // The size is checked again because the file may have changed between the two calls.
    if (!text || text->size() > max_zone_file) return 0;
    const std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(text->data()), text->size());
    return tzif_offset_at(data, unix_seconds);
}

std::string played_on_text(std::int64_t ticks) {
    const std::int64_t u = unix_seconds_of_ticks(ticks);
    return played_on_text_at(u, local_offset("/etc/localtime", u));
}

} // namespace quillon::results
