#include "src/stable/collection_db.hpp"

#include "src/tests/stable_db_writer.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

namespace stable = lumo::stable;
using lumo::testing::DbWriter;
using lumo::testing::fixture;

TEST(StableCollectionDb, MatchesTheJsonExportBesideIt) {
    const auto dir = fixture("ChervyachokMigo-osu-collection-to-json");
    LUMO_REQUIRE_FIXTURE(dir / "collection.db");
    auto read = stable::read_collection_db(lumo::testing::read_file(dir / "collection.db"));
    ASSERT_TRUE(read) << read.error().message();
    const auto json = nlohmann::json::parse(lumo::testing::read_file(dir / "collections.json"));
    EXPECT_EQ(read->version, json["version"].get<std::int32_t>());
    ASSERT_EQ(read->collections.size(), 120u);
    ASSERT_EQ(json["collections"].size(), 120u);
    std::size_t hashes = 0;
    bool cyrillic = false;
    for (std::size_t i = 0; i < read->collections.size(); ++i) {
        const auto& got = read->collections[i];
        const auto& want = json["collections"][i];
        // Each collection is an object of its name (holding the MD5s) and "collectionLength".
        ASSERT_EQ(want.size(), 2u);
        std::string name;
        for (const auto& [key, value] : want.items())
            if (key != "collectionLength") name = key;
        ASSERT_TRUE(got.name);
        EXPECT_EQ(*got.name, name) << i;
        std::vector<std::optional<std::string>> md5s;
        for (const auto& m : want[name]) md5s.push_back(m.get<std::string>());
        EXPECT_EQ(want["collectionLength"].get<std::size_t>(), md5s.size());
        EXPECT_EQ(got.md5s, md5s) << *got.name;
        hashes += got.md5s.size();
        cyrillic = cyrillic || got.name->find("\xd0") != std::string::npos || got.name->find("\xd1") != std::string::npos;
    }
    EXPECT_EQ(hashes, 16410u);
    EXPECT_TRUE(cyrillic);
}

TEST(StableCollectionDb, EveryFixtureReads) {
    for (const char* path :
         {"mezleca-osu-stuff/data/osu/collection.db", "CPCPADMIN-osu-/osu!/collection.db", "Susul-1312-my-osu-gamefiles/collection.db",
          "Geardung-osu/collection.db", "kien8995-osu-win/collection.db", "SongGiaHao-osu/collection.db",
          "BeamPoints-OSU_BeatMaps/collection.db", "Natic-osu/collection.db"}) {
        if (!std::filesystem::exists(fixture(path))) continue;
        const auto bytes = lumo::testing::read_file(fixture(path));
        auto read = stable::read_collection_db(bytes);
        ASSERT_TRUE(read) << path << ": " << read.error().message();
        if (bytes.size() == 8) {
            EXPECT_TRUE(read->collections.empty()) << path;
        }
    }
}

TEST(StableCollectionDb, StoredExactlyIncludingAbsentEntries) {
    stable::CollectionDb db;
    db.version = 20240820;
    db.collections = {{"Favourites", {"a", std::nullopt, "a"}}, {std::nullopt, {}}, {"", {"b"}}};
    auto read = stable::read_collection_db(lumo::testing::collection_db_bytes(db));
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(*read, db);
}

TEST(StableCollectionDb, HostileFilesAreRefused) {
    stable::CollectionDb db;
    db.version = 20240820;
    db.collections = {{"one", {"0123456789abcdef0123456789abcdef"}}, {"two", {}}};
    const auto good = lumo::testing::collection_db_bytes(db);
    for (std::size_t n = 0; n < good.size(); ++n) {
        auto read = stable::read_collection_db(std::string_view(good).substr(0, n));
        ASSERT_FALSE(read) << n;
        EXPECT_TRUE(read.error().message().starts_with("collection.db")) << read.error().message();
    }
    struct Case {
        const char* what;
        std::string bytes;
        const char* message_part;
    };
    const std::vector<Case> cases = {
        {"negative collection count", DbWriter().i32(1).i32(-5).str(), "negative collection count -5"},
        {"collection count past the bytes left", DbWriter().i32(1).i32(2).string("x").i32(0).str(),
         "collection count 2 passes the 7 bytes left"},
        {"MD5 count past the bytes left", DbWriter().i32(1).i32(1).string("x").i32(0x7fffffff).str(),
         "MD5 count 2147483647 passes the 0 bytes left in collection 0"},
        {"negative MD5 count", DbWriter().i32(1).i32(1).string("x").i32(-1).str(), "negative MD5 count"},
        {"bad string tag", DbWriter().i32(1).i32(1).u8(7).i32(0).str(), "unknown string tag 0x07 in collection 0"},
        {"trailing bytes", good + "x", "1 bytes after the end"},
    };
    for (const auto& c : cases) {
        auto read = stable::read_collection_db(c.bytes);
        ASSERT_FALSE(read) << c.what;
        EXPECT_NE(read.error().message().find(c.message_part), std::string::npos)
            << c.what << ": " << read.error().message();
    }
}

} // namespace
