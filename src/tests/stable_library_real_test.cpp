// The osu!stable load over the real installations of the shared fixtures, cross-checked against
// the osu!lazer database of the same maps.

#include "src/stable/library_load.hpp"
#include "src/stable/set_cover.hpp"

#include "tools/testing/log_capture.hpp"
#include "src/lazer/library_load.hpp"
#include "src/library/cover.hpp"
#include "src/tests/library_load_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

namespace fs = std::filesystem;
namespace stable = lumo::stable;
using lumo::Library;
using lumo::LibrarySet;
using lumo::testing::stable_log_target;

using Difficulty = std::tuple<std::string, std::int64_t, std::string>;  // md5, beatmap ID, name

std::vector<Difficulty> difficulties(const LibrarySet& set) {
    std::vector<Difficulty> out;
    for (const auto& b : set.beatmaps) out.emplace_back(b.md5, b.online_id, b.name);
    std::sort(out.begin(), out.end());
    return out;
}

const LibrarySet* titled(const Library& library, std::string_view title) {
    const auto at = std::find_if(library.sets.begin(), library.sets.end(),
                                 [&](const LibrarySet& s) { return s.title.starts_with(title); });
    return at == library.sets.end() ? nullptr : &*at;
}

TEST(StableLibraryReal, AgreesWithTheLazerDatabaseOfTheSameMaps) {
    const fs::path dir = lumo::testing::fixture("mezleca-osu-stuff/data/osu");
    LUMO_REQUIRE_FIXTURE(dir / "osu!.db");
    lumo::testing::LogCapture log;
    auto loaded = stable::load_library(dir);
    ASSERT_TRUE(loaded) << loaded.error().message();
    ASSERT_EQ(log.of(stable_log_target).size(), 1u);
    EXPECT_TRUE(log.of(stable_log_target)[0].starts_with("stable 曲库:16 个谱面集(0 个目录缺失)/ 2 个收藏夹("))
        << log.of(stable_log_target)[0];

    auto lazer = lumo::lazer::load_library(lumo::testing::fixture("mezleca-osu-stuff/data/lazer/client.realm"));
    ASSERT_TRUE(lazer) << lazer.error().message();
    std::size_t beatmaps = 0;
    for (const auto& set : loaded->sets) {
        EXPECT_TRUE(fs::is_directory(*set.root)) << set.id;
        EXPECT_EQ(fs::path(*set.root).filename().string(), set.id);
        beatmaps += set.beatmaps.size();
        const auto twin = std::find_if(lazer->sets.begin(), lazer->sets.end(),
                                       [&](const LibrarySet& s) { return s.online_id == set.online_id; });
        ASSERT_NE(twin, lazer->sets.end()) << set.id;
        EXPECT_EQ(difficulties(set), difficulties(*twin)) << set.id;
        for (const auto& b : set.beatmaps) EXPECT_TRUE(fs::is_regular_file(fs::path(*set.root) / b.sha2)) << b.sha2;
    }
    EXPECT_EQ(beatmaps, 47u);

    const auto* neon = titled(*loaded, "neon glow");
    ASSERT_NE(neon, nullptr);
    EXPECT_TRUE(neon->sb_video);

    const auto* regret = titled(*loaded, "Worst Regret");
    ASSERT_NE(regret, nullptr);
    const fs::path bg = fs::path(*regret->root) / "bg.jpg";
    EXPECT_EQ(regret->files, (std::vector<lumo::SetFile>{{"bg.jpg", "", fs::file_size(bg)}}));
    const auto cover = stable::set_cover(*regret);
    ASSERT_TRUE(cover);
    EXPECT_EQ(*cover, *lumo::library::cover_data_url(lumo::testing::read_file(bg)));
    EXPECT_TRUE(cover->starts_with("data:image/jpeg;base64,"));
}

// Installations whose Songs folder kept only a few of the sets osu!.db lists.
TEST(StableLibraryReal, FoldersAbsentFromSongsCountAsMissing) {
    struct Case {
        const char* dir;
        std::size_t sets;
        std::size_t missing;
    };
    const std::vector<Case> cases = {
        {"BeamPoints-OSU_BeatMaps", 2, 112},
        {"Natic-osu", 13, 60},
        {"Susul-1312-my-osu-gamefiles", 2, 9},
    };
    for (const auto& c : cases) {
        const fs::path dir = lumo::testing::fixture(c.dir);
        LUMO_REQUIRE_FIXTURE(dir / "osu!.db");
        lumo::testing::LogCapture log;
        auto loaded = stable::load_library(dir);
        ASSERT_TRUE(loaded) << c.dir << ": " << loaded.error().message();
        EXPECT_EQ(loaded->sets.size(), c.sets) << c.dir;
        ASSERT_EQ(log.of(stable_log_target).size(), 1u) << c.dir;
        EXPECT_TRUE(log.of(stable_log_target)[0].starts_with(
            fmt::format("stable 曲库:{} 个谱面集({} 个目录缺失)/ ", c.sets, c.missing)))
            << c.dir << ": " << log.of(stable_log_target)[0];
        for (const auto& set : loaded->sets) {
            EXPECT_FALSE(set.beatmaps.empty()) << set.id;
            EXPECT_EQ(fs::path(*set.root).parent_path(), dir / "Songs") << set.id;
        }
    }
}

} // namespace
