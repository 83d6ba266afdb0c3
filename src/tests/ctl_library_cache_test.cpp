// The library held for the current source: one load for callers that ask at once, a new load for
// another source or when forced, the playlist brought in line and saved only after a load; and
// the skin setting resolved to a folder.

#include "src/ctl/library_cache.hpp"
#include "src/ctl/skin_resolve.hpp"
#include "src/tests/ctl_play_support.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace lumo::ctl {
namespace {

using test::PlayWorld;
using test::RecordedApp;

class CtlLibraryCache : public ::testing::Test {
protected:
    void SetUp() override { LUMO_REQUIRE_OSU_DATA(); }
};

TEST_F(CtlLibraryCache, CallersAskingAtOnceShareOneLoad) {
    PlayWorld world;
    RecordedApp app;
    constexpr int callers = 4;
    std::vector<SharedLibrary> got(callers);
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < callers; ++i) {
            threads.emplace_back([&, i] { got[i] = load_library(*app.app, "lazer", false).value_or(nullptr); });
        }
    }
    ASSERT_NE(got[0], nullptr);
    EXPECT_FALSE(got[0]->sets.empty());
    // A second load would have built a library of its own.
    for (const auto& library : got) EXPECT_EQ(library, got[0]);
    EXPECT_EQ(cached_library(*app.app), got[0]);
}

TEST_F(CtlLibraryCache, AnotherSourceOrAForcedLoadReplacesTheLibrary) {
    PlayWorld world;
    RecordedApp app;
    EXPECT_EQ(cached_library(*app.app), nullptr);
    const SharedLibrary lazer = load_library(*app.app, "lazer", false).value();
    EXPECT_FALSE(lazer->sets.front().root.has_value());

    const SharedLibrary stable = load_library(*app.app, "stable", false).value();
    EXPECT_TRUE(stable->sets.front().root.has_value());
    EXPECT_EQ(cached_library(*app.app), stable);

    const SharedLibrary lazer_again = load_library(*app.app, "lazer", false).value();
    EXPECT_NE(lazer_again, lazer);
    EXPECT_EQ(*lazer_again, *lazer);
    EXPECT_EQ(load_library(*app.app, "lazer", false).value(), lazer_again);
    const SharedLibrary forced = load_library(*app.app, "lazer", true).value();
    EXPECT_NE(forced, lazer_again);
    // A reader keeps the library it got while a newer one replaces it.
    EXPECT_FALSE(lazer->sets.empty());
}

TEST_F(CtlLibraryCache, AFailedLoadHoldsNoLibrary) {
    PlayWorld world;
    RecordedApp app;
    ASSERT_TRUE(load_library(*app.app, "lazer", false).has_value());
    (void)stable::set_manual_dir(std::nullopt);
    const auto failed = load_library(*app.app, "stable", false);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().root(), "未找到 osu!stable 安装目录(需要 osu!.db)");
    EXPECT_EQ(cached_library(*app.app), nullptr);
}

TEST_F(CtlLibraryCache, OnlyALoadBringsThePlaylistInLineAndSavesIt) {
    PlayWorld world;
    RecordedApp app;
    const SharedLibrary lazer = load_library(*app.app, "lazer", false).value();
    const std::string in_library = lazer->sets.back().id;
    const std::vector<SavedTrack> saved{{"not in the library", std::nullopt, 0, "Gone", "", 0.0},
                                        {in_library, std::nullopt, 4, "Here", "", 0.0}};
    {
        std::lock_guard lock(app.app->state().playlist_lock);
        app.app->state().playlist.restore(saved, PlayMode::list_order, 1);
    }
    // Reused: the playlist is not touched and nothing is saved.
    ASSERT_TRUE(fs::remove(world.app_data() / "settings.json"));
    ASSERT_TRUE(load_library(*app.app, "lazer", false).has_value());
    EXPECT_FALSE(fs::exists(world.app_data() / "settings.json"));

    ASSERT_TRUE(load_library(*app.app, "lazer", true).has_value());
    {
        std::lock_guard lock(app.app->state().playlist_lock);
        const auto& playlist = app.app->state().playlist;
        ASSERT_EQ(playlist.snapshot().size(), 1u);
        EXPECT_EQ(playlist.current()->set_id, in_library);
    }
    // The saved list keeps the entry the library lacks, and names the current one by its list place.
    const Settings written = world.saved_settings();
    EXPECT_EQ(written.playlist, saved);
    EXPECT_EQ(written.playlist_pos, 1u);
}

TEST_F(CtlLibraryCache, TheSkinSettingBecomesAFolderOrNoSkin) {
    PlayWorld world;
    RecordedApp lazer_app;
    const fs::path folder = world.dir.path() / "my skin";
    fs::create_directories(folder);

    const struct {
        std::optional<std::string> setting;
        std::optional<fs::path> want;
    } cases[] = {
        {std::nullopt, std::nullopt},
        {folder.string(), folder},
        {(world.dir.path() / "missing").string(), std::nullopt},
        {"realm:skin:", std::nullopt},
        // An id the library's skins do not hold (the real osu!lazer folder has none).
        {"realm:skin:00000000000000000000000000000000", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting.value_or("(none)"));
        EXPECT_EQ(resolve_skin(*lazer_app.app, c.setting), c.want);
    }

}

} // namespace
} // namespace lumo::ctl
