// Damaged files: every structure a broken or hostile file can form must end in an error,
// never in a crash, a hang or an allocation the file's size does not warrant.

#include "dornlet/group.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace dornlet {
namespace {

using namespace dornlet::testing;

// Opens, builds the group and reads every row of every table; the first error, if any.
std::optional<std::string> read_all(std::vector<std::uint8_t> bytes) {
    auto opened = realm::open_bytes(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes)));
    if (!opened) return opened.error().display();
    auto group = realm::into_group(std::move(*opened));
    if (!group) return group.error().display();
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto table = group->get_table(n);
        if (!table) return table.error().display();
        auto rows = table->get_rows();
        if (!rows) return rows.error().display();
    }
    return std::nullopt;
}

std::vector<std::uint8_t> one_table(RealmBuilder& b, std::uint64_t root, std::vector<ColumnDef> columns = {{"n", 0}}) {
    return modern_file(b, {{"T", std::move(columns), root, 0, {}}});
}

TEST(DamagedFile, ClusterTreeThatPointsAtItself) {
    RealmBuilder b;
    const auto self = b.size();
    b.array({0, tagged(0), tagged(0), self}, has_refs | inner);
    EXPECT_TRUE(read_all(one_table(b, self)).has_value());
}

TEST(DamagedFile, ClusterTreeThatVisitsOneChildExponentiallyOften) {
    RealmBuilder b;
    std::uint64_t node = leaf(b, 1, {b.array({0})});
    for (int level = 0; level < 12; ++level) {
        std::vector<std::uint64_t> slots = {0, tagged(0), tagged(0)};
        slots.insert(slots.end(), 64, node);
        node = b.array(slots, has_refs | inner);
    }
    auto error = read_all(one_table(b, node));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, RowCountsBeyondTheFileAreRefused) {
    RealmBuilder b;
    const auto root = leaf(b, std::uint64_t{1} << 40, {});
    auto error = read_all(one_table(b, root, {}));
    ASSERT_TRUE(error.has_value());
    EXPECT_NE(error->find("more rows than the file could hold"), std::string::npos) << *error;
}

TEST(DamagedFile, ListTreeThatPointsAtItself) {
    RealmBuilder b;
    const auto self = b.size();
    b.array({tagged(1), self, self, self, tagged(3)}, has_refs | inner);
    const auto root = leaf(b, 1, {b.array({self}, has_refs)});
    auto error = read_all(one_table(b, root, {{"l", 0, false, true}}));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, HugeEmptyArraysCostNoMemory) {
    // Width-0 nodes claim 2^24 - 1 elements in eight bytes each.
    RealmBuilder b;
    const auto huge = b.node(0x00, 0xFFFFFF, {});
    const auto huge_refs = b.node(0x40, 0xFFFFFF, {});
    const auto spec = b.array({huge, huge, huge, 0, 0, huge}, has_refs);
    const auto table = b.array({spec, 0, leaf(b, 0, {}), tagged(0), 0, 0, 0, huge}, has_refs);
    const auto top = b.array({b.short_strings({"T"}), b.array({table}, has_refs)}, has_refs);
    EXPECT_TRUE(read_all(b.finish(top)).has_value());
    // Names: sixteen million null names in a file of a few hundred bytes.
    const auto names_top = b.array({huge, huge_refs}, has_refs);
    auto error = read_all(b.finish(names_top));
    ASSERT_TRUE(error.has_value());
}

TEST(DamagedFile, SpecColumnsWithoutKeysAreRefused) {
    RealmBuilder b;
    const auto two_slots = b.array({b.array({0, 0}), b.short_strings({"a", "b"})}, has_refs);
    const auto zeros = b.node(0x00, 3, {});
    const auto zero_keys = b.array({zeros, zeros, zeros, tagged(0), tagged(0), zeros}, has_refs);
    for (const auto spec : {two_slots, zero_keys}) {
        const auto table = b.array({spec, 0, leaf(b, 0, {}), tagged(0), 0, 0, 0, 0}, has_refs);
        const auto top = b.array({b.short_strings({"T"}), b.array({table}, has_refs)}, has_refs);
        auto error = read_all(b.finish(top));
        ASSERT_TRUE(error.has_value());
        EXPECT_NE(error->find("has no column key for column"), std::string::npos) << *error;
    }
}

// Inputs the fuzzer found slow, kept so that they stay fast.
TEST(DamagedFile, FuzzerFindings) {
    const auto dir = lumo::testing::source_dir() / "fuzz/regressions/fuzz_realm";
    std::size_t seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        const std::string data = lumo::testing::read_file(entry.path());
        read_all(std::vector<std::uint8_t>(data.begin(), data.end()));
        ++seen;
    }
    EXPECT_GE(seen, 3u);
}

TEST(DamagedFile, EveryTruncationAndByteFlipOfABuiltFile) {
    RealmBuilder b;
    const auto strings = b.short_strings({"abc", std::nullopt});
    const auto links = b.array({b.signed_array({0, -1})}, has_refs);
    const auto root = leaf(b, 2, {b.signed_array({7, 8}), strings, b.array({1, 0}), links});
    const auto bytes = modern_file(b, {{"A", {{"i", 0}, {"s", 2, true}, {"l", 12, true}, {"ll", 12, false, true}}, root, 3,
                                        {3, 3, 3, 3}}});
    ASSERT_FALSE(read_all(bytes).has_value()) << *read_all(bytes);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        read_all(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)));
        for (std::uint8_t flip : {0x01, 0x10, 0x80, 0xFF}) {
            auto damaged = bytes;
            damaged[n] ^= flip;
            read_all(std::move(damaged));
        }
    }
}

} // namespace
} // namespace dornlet
