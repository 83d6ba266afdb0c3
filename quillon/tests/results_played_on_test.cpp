// The played-on line: TZif offsets from hand-made zone files, and the civil date and time.

#include "quillon/results/played_on.hpp"
#include "quillon/results/tzif.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quillon::results::played_on_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

void put(Bytes& b, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

struct Type {
    std::int32_t offset;
    bool dst;
};

// One header and block: the magic, the version, 15 reserved bytes, the six counts and the data.
void block(Bytes& b, char version, int time_size, const std::vector<std::int64_t>& times,
           const std::vector<std::uint8_t>& indices, const std::vector<Type>& types) {
    b.insert(b.end(), {'T', 'Z', 'i', 'f', static_cast<std::uint8_t>(version)});
    b.insert(b.end(), 15, 0);
    for (const std::uint64_t c : {0ull, 0ull, 0ull, static_cast<unsigned long long>(times.size()),
                                  static_cast<unsigned long long>(types.size()), 4ull}) {
        put(b, c, 4);
    }
    for (const auto t : times) put(b, static_cast<std::uint64_t>(t), time_size);
    b.insert(b.end(), indices.begin(), indices.end());
    for (const auto& t : types) {
        put(b, static_cast<std::uint32_t>(t.offset), 4);
        b.push_back(t.dst ? 1 : 0);
        b.push_back(0);
    }
    b.insert(b.end(), {'U', 'T', 'C', 0});
}

TEST(ResultsTzif, OffsetsByVersionAndMoment) {
    // Version 1: one transition at 1000 s to +3600 from a default of +1800.
    Bytes v1;
    block(v1, '\0', 4, {1000}, {1}, {{1800, false}, {3600, false}});
    // Version 2: a first block that would say +60, then the 8-byte block that holds.
    Bytes v2;
    block(v2, '2', 4, {1000}, {0}, {{60, false}});
    block(v2, '2', 8, {5'000'000'000}, {1}, {{0, false}, {-18000, true}, {7200, false}});
    Bytes v3 = v2;
    v3[4] = v3[v1.size() + 4] = '3';
    struct Case {
        const char* name;
        const Bytes& data;
        std::int64_t u;
        std::int32_t want;
    };
    for (const Case& c : {Case{"v1 before", v1, 999, 1800}, Case{"v1 at", v1, 1000, 3600}, Case{"v1 after", v1, 1 << 30, 3600},
                          // record 0 says 0, so the first later non-DST type is the default
                          Case{"v2 before", v2, 4'999'999'999, 7200}, Case{"v2 after", v2, 5'000'000'000, -18000},
                          Case{"v3 after", v3, 6'000'000'000, -18000}}) {
        EXPECT_EQ(tzif_offset_at(c.data, c.u), c.want) << c.name;
    }

    // Every cut of the version 1 file up to the last type's DST byte is UTC, never a read past
    // the end (the designation index and texts after it are not read).
    for (std::size_t n = 0; n < v1.size() - 5; ++n) {
        const Bytes cut(v1.begin(), v1.begin() + static_cast<std::ptrdiff_t>(n));
        EXPECT_EQ(tzif_offset_at(cut, 2000), 0) << n;
    }
    Bytes bad_magic = v1;
    bad_magic[0] = 'X';
    EXPECT_EQ(tzif_offset_at(bad_magic, 2000), 0);
    Bytes no_type;
    block(no_type, '\0', 4, {1000}, {2}, {{1800, false}, {3600, false}});
    EXPECT_EQ(tzif_offset_at(no_type, 2000), 0);
    EXPECT_FALSE(read_tzif_block(v1, 20, 6));
    EXPECT_FALSE(collect_transition_offsets({0, 1}, std::vector<std::int32_t>{5}));
    EXPECT_EQ(collect_transition_offsets({1, 0, 1}, std::vector<std::int32_t>{5, 7}),
              (std::vector<std::int32_t>{7, 5, 7}));
}

TEST(ResultsPlayedOn, CivilDateAndTime) {
    struct Case {
        std::int64_t u;
        std::int32_t offset;
        const char* want;
    };
    for (const Case& c : {Case{1'767'225'900, 0, "Played on 1 January 2026 00:05"},
                          Case{1'741'338'330, 0, "Played on 7 March 2025 09:05"},
                          Case{1'709'164'800, 0, "Played on 29 February 2024 00:00"},
                          Case{1'709'251'199, 0, "Played on 29 February 2024 23:59"},
                          Case{1'709'251'200, 0, "Played on 1 March 2024 00:00"},
                          Case{1'767'225'900, -3600, "Played on 31 December 2025 23:05"},
                          Case{-1, 0, "Played on 31 December 1969 23:59"}}) {
        EXPECT_EQ(played_on_text_at(c.u, c.offset), c.want);
    }
    // Ticks of 2025-03-07 09:05:30 UTC.
    EXPECT_EQ(unix_seconds_of_ticks(638'769'351'300'000'000), 1'741'338'330);
    EXPECT_EQ(unix_seconds_of_ticks(0), -62'135'596'800);
    // The smallest tick count, taken as unsigned, is still a date.
    EXPECT_FALSE(played_on_text(INT64_MIN).empty());
}

TEST(ResultsPlayedOn, ZoneFiles) {
    EXPECT_EQ(local_offset("/nonexistent/zone", 0), 0);
    // The system's installed zones, when present: UTC is 0, Tokyo +9 h after 1952.
    if (std::filesystem::exists("/usr/share/zoneinfo/UTC")) {
        EXPECT_EQ(local_offset("/usr/share/zoneinfo/UTC", 1'700'000'000), 0);
    }
    if (std::filesystem::exists("/usr/share/zoneinfo/Asia/Tokyo")) {
        EXPECT_EQ(local_offset("/usr/share/zoneinfo/Asia/Tokyo", 1'700'000'000), 9 * 3600);
    }
}

} // namespace
} // namespace quillon::results::played_on_test
