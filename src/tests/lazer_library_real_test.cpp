// The load over the real osu!lazer database of the shared fixtures, cross-checked against the
// osu!stable database of the same maps.

#include "src/lazer/library_load.hpp"

#include "dornlet/group.hpp"
#include "tools/testing/log_capture.hpp"
#include "src/lazer/set_cover.hpp"
#include "src/lazer/store.hpp"
#include "src/library/cover.hpp"
#include "src/library/file_names.hpp"
#include "src/library/library_order.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <unordered_set>

namespace {

namespace fs = std::filesystem;
namespace lazer = lumo::lazer;
using lumo::Library;

// Holds both client.realm and the file store, so it serves as the root for store_file and
// set_cover below.
const fs::path data = lumo::testing::fixture("mezleca-osu-stuff/data/lazer");

struct StableBeatmap {
    std::string md5;
    std::string name;
    std::int32_t beatmap_id = 0;
    std::int32_t set_id = 0;
};

// Just enough of osu!.db (the fixture's version, 20251102) to list its difficulties.
class StableDb {
public:
    explicit StableDb(std::string bytes) : bytes_(std::move(bytes)) {}

    // Reads the file in one pass with at_ as the cursor, so it can be called once per object.
    // Every field must be read or skipped in file order and at its exact size; one wrong width
    // shifts everything after it.
    std::vector<StableBeatmap> beatmaps() {
        skip(4 + 4 + 1 + 8);
        text();
        const auto count = get<std::int32_t>();
        std::vector<StableBeatmap> out;
        for (std::int32_t i = 0; i < count; ++i) {
            StableBeatmap b;
            // Nine strings in a row: five unused, the name, one unused, the md5, one unused.
            for (int s = 0; s < 5; ++s) text();
            b.name = text();
            text();
            b.md5 = text();
            text();
            skip(1 + 6 + 8 + 16 + 8);
            // Four lists, each a 4-byte count followed by entries of 10 bytes: a count of 2 skips
            // 20 bytes.
            for (int r = 0; r < 4; ++r) skip(std::size_t(get<std::int32_t>()) * 10);  // float star ratings
            skip(12);
            skip(std::size_t(get<std::int32_t>()) * 17);
            b.beatmap_id = get<std::int32_t>();
            b.set_id = get<std::int32_t>();
            skip(4 + 4 + 2 + 4 + 1);
            text();
            text();
            skip(2);
            text();
            skip(1 + 8 + 1);
            text();
            skip(8 + 5 + 4 + 1);
            out.push_back(std::move(b));
        }
        return out;
    }

private:
    // Checks the bounds before it reads. The bytes are copied out with memcpy because the cursor
    // can stand at an address not aligned for T. The value is taken in the byte order of the
    // machine.
    template <class T>
    T get() {
        T v{};
        if (at_ + sizeof(T) > bytes_.size()) throw std::runtime_error("osu!.db ends early");
        std::memcpy(&v, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return v;
    }
    // Only moves the cursor; the bounds check comes with the next get.
    void skip(std::size_t n) { at_ += n; }
    // A first byte of 0 means an empty string with no length after it. Otherwise the length
    // follows in groups of 7 bits, lowest group first, and a set high bit says that another byte
    // comes: C8 01 is 72 + (1 << 7) = 200.
    std::string text() {
        if (get<std::uint8_t>() == 0) return {};
        std::size_t length = 0;
        for (int shift = 0;; shift += 7) {
            const auto byte = get<std::uint8_t>();
            length |= std::size_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) break;
        }
        if (at_ + length > bytes_.size()) throw std::runtime_error("osu!.db ends early");
        std::string out = bytes_.substr(at_, length);
        at_ += length;
        return out;
    }

    std::string bytes_;
    std::size_t at_ = 0;
};

// The collections as the rows give them, by the rules written out again.
std::vector<lumo::Collection> collections_of_rows(const fs::path& realm) {
    // Goes to the realm reader directly, past the code under test, so that the expected
    // collections are worked out independently.
    auto group = dornlet::realm::into_group(*dornlet::realm::open(realm));
    // The search stops only at the name, so the file has to contain this table.
    std::uint64_t n = 0;
    while (group->table_names[n] != "class_BeatmapCollection") ++n;
    std::vector<lumo::Collection> out;
    const auto rows = group->get_table(n)->get_rows();
    for (const auto& row : *rows) {
        // Null when the cell holds no string; such a row is skipped just like an empty name.
        const auto* name = row.value("Name")->get_if<std::string>();
        if (name == nullptr || name->empty()) continue;
        lumo::Collection c{*name, {}};
        for (const auto& item : *row.value("BeatmapMD5Hashes")->get_if<std::vector<dornlet::Value>>()) {
            const auto* md5 = item.get_if<std::string>();
            // Keeps the first of each hash in list order: a, b, a becomes a, b.
            if (md5 && std::find(c.md5s.begin(), c.md5s.end(), *md5) == c.md5s.end()) c.md5s.push_back(*md5);
        }
        out.push_back(std::move(c));
    }
    // The stable form keeps row order within both groups; a plain partition could reorder them and
    // break the comparison.
    std::stable_partition(out.begin(), out.end(), [](const auto& c) { return lumo::library::is_favourites(c.name); });
    return out;
}

TEST(LazerLibraryReal, LoadsAndMatchesTheStableDatabase) {
    LUMO_REQUIRE_FIXTURE(data / "client.realm");
    auto loaded = lazer::load_library(data / "client.realm");
    ASSERT_TRUE(loaded) << loaded.error().message();
    const Library& library = *loaded;

    const auto stable = StableDb(lumo::testing::read_file(lumo::testing::fixture("mezleca-osu-stuff/data/osu/osu!.db"))).beatmaps();
    // Guards the loop below, which would pass without testing anything if the parser returned an
    // empty list.
    ASSERT_EQ(stable.size(), 47u);
    // The md5 is the key that joins the two databases; the ids and the difficulty name must then
    // agree.
    for (const auto& want : stable) {
        const lumo::LibraryBeatmap* found = nullptr;
        const lumo::LibrarySet* in = nullptr;
        for (const auto& set : library.sets) {
            for (const auto& b : set.beatmaps) {
                if (b.md5 == want.md5) found = &b, in = &set;
            }
        }
        // Stops the test before in and found are dereferenced.
        ASSERT_NE(found, nullptr) << want.md5;
        EXPECT_EQ(in->online_id, want.set_id) << want.md5;
        EXPECT_EQ(found->online_id, want.beatmap_id) << want.md5;
        EXPECT_EQ(found->name, want.name) << want.md5;
    }

    std::size_t covers = 0;
    std::unordered_set<std::string> ids;
    for (const auto& set : library.sets) {
        // insert reports false in second when the id was seen before, so this tests that ids are
        // unique.
        EXPECT_TRUE(ids.insert(set.id).second) << set.id;
        EXPECT_EQ(set.id.size(), 32u);
        // A lower bound that also catches a wrong unit: the same moment in seconds would be a
        // thousand times smaller and fail.
        EXPECT_GT(set.date_added_ms, 1'500'000'000'000);
        for (const auto& file : set.files) {
            const auto path = lazer::store_file(data, file.hash);
            ASSERT_TRUE(path) << file.filename;
            std::error_code ec;
            // With an error code file_size does not throw; on failure it returns the largest
            // value, which shows up here as a mismatch.
            EXPECT_EQ(fs::file_size(*path, ec), file.size) << file.filename;
        }
        for (const auto& b : set.beatmaps) {
            EXPECT_EQ(b.ruleset, "osu");
            // Each beatmap must be backed by a file of its own set: same hash, and a name ending
            // in .osu.
            EXPECT_TRUE(std::any_of(set.files.begin(), set.files.end(), [&](const auto& f) {
                return f.hash == b.sha2 && f.filename.ends_with(".osu");
            })) << b.name;
        }
        // A picture in the store makes a cover of its own type.
        const auto cover = lazer::set_cover(data, set);
        // Decides whether a cover is expected; a set without a picture is passed over.
        const auto* picture = lumo::library::find_set_file(set.files, std::nullopt);
        if (picture == nullptr) continue;
        ASSERT_TRUE(cover) << set.title;
        const auto bytes = lumo::testing::read_file(*lazer::store_file(data, picture->hash));
        // The type comes from the picture's bytes and not from its file name, and the data URI
        // must state the same one.
        const auto mime = lumo::library::picture_mime_type(bytes);
        ASSERT_TRUE(mime);
        EXPECT_TRUE(cover->starts_with("data:" + std::string(*mime) + ";base64,")) << set.title;
        ++covers;
    }
    // Makes sure that the cover checks above ran for at least one set.
    EXPECT_GE(covers, 1u);

    const auto glass = std::find_if(library.sets.begin(), library.sets.end(),
                                    [](const auto& s) { return s.artist == "glass beach" && s.title == "neon glow"; });
    ASSERT_NE(glass, library.sets.end());
    EXPECT_TRUE(glass->sb_video);

    EXPECT_EQ(library.collections, collections_of_rows(data / "client.realm"));
    for (const auto& skin : library.skins) {
        EXPECT_TRUE(std::any_of(skin.files.begin(), skin.files.end(),
                                [](const auto& f) { return lumo::library::normalise_name(f.filename) == "skin.ini"; }))
            << skin.name;
    }
}

TEST(LazerLibraryReal, WithoutTheStoreNothingIsDroppedOrMeasured) {
    LUMO_REQUIRE_FIXTURE(data / "client.realm");
    lumo::testing::TempDir dir;
    // Copies the database alone, so no files directory stands beside it.
    fs::copy_file(data / "client.realm", dir.path() / "client.realm");
    lumo::testing::LogCapture log;
    auto bare = lazer::load_library(dir.path() / "client.realm");
    ASSERT_TRUE(bare) << bare.error().message();
    EXPECT_TRUE(log.has(lumo::log::Level::Warn, "lumo::lazer",
                        (dir.path() / "files").string() + " 下没有 files/ 目录,跳过文件存在性过滤"));
    // The same database loaded from memory, where no file check takes place. The lambda runs on
    // the spot to turn the text that read_file returns into bytes.
    auto full = lazer::detail::load_library_bytes(std::make_shared<const std::vector<std::uint8_t>>(
        [] {
            const auto text = lumo::testing::read_file(data / "client.realm");
            return std::vector<std::uint8_t>(text.begin(), text.end());
        }()));
    ASSERT_TRUE(full);
    EXPECT_EQ(bare->sets, full->sets);  // the same sets, every file kept at size 0
    for (const auto& set : bare->sets) {
        for (const auto& file : set.files) EXPECT_EQ(file.size, 0u);
        // The set still lists its pictures, but without a store there is nothing to read a cover
        // from.
        EXPECT_FALSE(lazer::set_cover(dir.path(), set)) << set.title;
    }
}

} // namespace
