// The real osu!lazer database of the shared fixtures, read end to end.

#include "dornlet/group.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>

namespace dornlet {
namespace {

const std::filesystem::path lazer = lumo::testing::fixture("mezleca-osu-stuff/data/lazer");

std::uint64_t table_number(const Group& group, std::string_view name) {
    for (std::uint64_t n = 0; n < group.table_names.size(); ++n) {
        if (group.table_names[n] == name) return n;
    }
    // Marks the test as failed but doesn't stop it; the caller goes on with table 0, so later
    // failures may only follow from this one.
    ADD_FAILURE() << "no table " << name;
    return 0;
}

// The result refers to text inside `row`, so the row must outlive it. For a missing column or a
// value that isn't a string it refers to a static empty string, which stays valid after the
// return.
const std::string& text(const Row& row, const char* column) {
    static const std::string none;
    const Value* v = row.value(column);
    const auto* s = v ? v->get_if<std::string>() : nullptr;
    return s ? *s : none;
}

// The beatmap MD5s osu!stable's database lists: 32 hexadecimal digits in its string form.
std::set<std::string> stable_md5s() {
    const std::string db = lumo::testing::read_file(lumo::testing::fixture("mezleca-osu-stuff/data/osu/osu!.db"));
    std::set<std::string> out;
    // The byte 0x20 is 32, the length of the digits after it, so longer strings of digits don't
    // match. The group leaves both leading bytes out of the result.
    static const std::regex md5("\x0b\x20([0-9a-f]{32})");
    for (std::sregex_iterator it(db.begin(), db.end(), md5), end; it != end; ++it) out.insert((*it)[1]);
    return out;
}

TEST(RealClientRealm, EveryTableReadsEndToEnd) {
    LUMO_REQUIRE_FIXTURE(lazer / "client.realm");
    auto opened = realm::open(lazer / "client.realm");
    ASSERT_TRUE(opened) << opened.error().display();
    // Checked before the next step, which moves the opened file away.
    EXPECT_EQ(opened->header().fmt_ver[0], 24);
    auto group = realm::into_group(std::move(*opened));
    ASSERT_TRUE(group) << group.error().display();
    ASSERT_GE(group->table_names.size(), 10u);
    std::uint64_t total = 0;
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto table = group->get_table(n);
        ASSERT_TRUE(table) << table.error().display();
        auto count = table->row_count();
        ASSERT_TRUE(count) << group->table_names[n] << ": " << count.error().display();
        auto rows = table->get_rows();
        ASSERT_TRUE(rows) << group->table_names[n] << ": " << rows.error().display();
        // The count and the rows come from separate calls and must agree.
        EXPECT_EQ(rows->size(), *count);
        total += *count;
    }
    // Keeps the test from passing on tables that read without error but hold hardly any rows.
    EXPECT_GT(total, 1000u);
}

TEST(RealClientRealm, BeatmapsMatchTheStableDatabaseAndFilesResolve) {
    LUMO_REQUIRE_FIXTURE(lazer / "client.realm");
    auto group = realm::into_group(*realm::open(lazer / "client.realm"));
    ASSERT_TRUE(group);
    auto beatmaps = group->get_table(table_number(*group, "class_Beatmap"))->get_rows();
    ASSERT_TRUE(beatmaps);
    std::set<std::string> lazer_md5s;
    for (const auto& row : *beatmaps) lazer_md5s.insert(text(row, "MD5Hash"));
    const auto stable = stable_md5s();
    // The exact number guards the loop below, which would pass without checking anything if the
    // pattern found no match.
    EXPECT_EQ(stable.size(), 47u);
    // Checked one way only: the lazer database may hold beatmaps that the stable one lacks.
    for (const auto& md5 : stable) EXPECT_TRUE(lazer_md5s.count(md5)) << md5;

    // Named file usages link to File rows; their hashes name the store's files.
    const std::uint64_t files_table = table_number(*group, "class_File");
    const Table files = *group->get_table(files_table);
    auto usages = group->get_table(table_number(*group, "class_RealmNamedFileUsage"))->get_rows();
    ASSERT_TRUE(usages);
    std::set<std::string> hashes;
    std::size_t beatmap_files = 0;
    for (const auto& usage : *usages) {
        const auto* link = usage.value("File")->get_if<Link>();
        ASSERT_NE(link, nullptr);
        // The row number means something only within its own table, so the target is checked
        // before the row is fetched from `files`.
        ASSERT_EQ(link->target_table_number, files_table);
        auto file = files.get_row(link->row_number);
        ASSERT_TRUE(file);
        const std::string& hash = text(*file, "Hash");
        // Also catches a missing hash, which `text` gives as an empty string, before the hash is
        // cut up for the path.
        ASSERT_EQ(hash.size(), 64u);
        hashes.insert(hash);
        if (text(usage, "Filename").ends_with(".osu")) {
            ++beatmap_files;
            // The store nests files by the first one and two digits of the hash: one starting with
            // "ab12" lies in files/a/ab under its full hash.
            EXPECT_TRUE(std::filesystem::exists(lazer / "files" / hash.substr(0, 1) / hash.substr(0, 2) / hash)) << hash;
        }
    }
    // There must be as many usages ending in ".osu" as beatmap rows.
    EXPECT_EQ(beatmap_files, beatmaps->size());
    // The other direction: each file in the store must be named by some usage's hash, so no file
    // is left without an owner.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(lazer / "files")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_TRUE(hashes.count(entry.path().filename().string())) << entry.path();
    }

    // Sets link their beatmaps and files back through link lists.
    auto sets = group->get_table(table_number(*group, "class_BeatmapSet"))->get_rows();
    ASSERT_TRUE(sets);
    std::size_t linked = 0;
    // Adds up the lengths of the link lists: sets with 3 and 5 beatmaps give 8, which must equal
    // the number of beatmap rows.
    for (const auto& set : *sets) linked += set.value("Beatmaps")->get_if<std::vector<Link>>()->size();
    EXPECT_EQ(linked, beatmaps->size());
}

} // namespace
} // namespace dornlet
