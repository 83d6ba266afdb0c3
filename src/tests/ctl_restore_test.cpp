// Restoring playback: the playlist rebuilt from the saved list, the saved track made current and
// played, a track that cannot be played cleared in favour of the beatmap saved by its path, and
// nothing started when nothing is saved; the saved position across a restart.

#include "src/ctl/library_cache.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/ctl/track_ref.hpp"
#include "src/tests/ctl_play_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace lumo::ctl {
namespace {

using test::PlayWorld;
using test::RecordedApp;

class CtlRestore : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_OSU_DATA();
        world = std::make_unique<PlayWorld>();
        RecordedApp probe;
        const auto library = load_library(*probe.app, "lazer", false).value();
        for (std::size_t i = 0; i < 5; ++i) sets.push_back(library->sets.at(i).id);
    }
    // Five entries, one per set.
    std::vector<SavedTrack> five() const {
        std::vector<SavedTrack> saved;
        for (std::size_t i = 0; i < sets.size(); ++i) saved.push_back({sets[i], std::nullopt, 0, "t" + std::to_string(i), "", 0.0});
        return saved;
    }
    static std::optional<QueueEntry> current(RecordedApp& app) {
        std::lock_guard lock(app.app->state().playlist_lock);
        return app.app->state().playlist.current();
    }
    static std::string loaded_path(RecordedApp& app) {
        const auto sent = app.sent();
        if (sent.empty()) return {};
        const auto command = Command::deserialize(sent.back());
        return command && command->get_if<Command::Load>() ? command->get_if<Command::Load>()->path : std::string();
    }

    std::unique_ptr<PlayWorld> world;
    std::vector<std::string> sets;
};

TEST_F(CtlRestore, TheSavedListComesBackWithItsCurrentEntryPlaying) {
    const struct {
        std::string name;
        PlayMode mode;
        std::uint64_t pos;
        std::optional<std::size_t> lazer_set;  // index into the sets
        std::size_t current;
    } cases[] = {
        {"a position past the end is the last entry", PlayMode::list_order, 9, std::nullopt, 4},
        {"the saved track wins over the position", PlayMode::list_order, 9, 1, 1},
        {"a shuffle keeps the saved current entry", PlayMode::random, 3, std::nullopt, 3},
        {"single loop", PlayMode::single_loop, 2, 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings settings;
        settings.playlist = five();
        settings.playlist_pos = c.pos;
        settings.play_mode = c.mode;
        if (c.lazer_set) settings.lazer_set = sets[*c.lazer_set];
        RecordedApp app(settings);
        ASSERT_TRUE(restore_playback(*app.app).has_value());

        const auto now = current(app);
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->set_id, sets[c.current]);
        std::lock_guard lock(app.app->state().playlist_lock);
        const auto& playlist = app.app->state().playlist;
        EXPECT_EQ(playlist.mode(), c.mode);
        std::vector<std::uint64_t> order = playlist.order();
        std::ranges::sort(order);
        EXPECT_EQ(order, (std::vector<std::uint64_t>{0, 1, 2, 3, 4}));
        // Fresh qids, one per entry.
        EXPECT_EQ(playlist.entries().front().qid + 4, playlist.entries().back().qid);
        const auto tracks = app.emitted("wall://track");
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_NE(tracks[0].find("\"setId\":\"" + sets[c.current] + "\""), std::string::npos);
        EXPECT_EQ(app.sent().size(), 1u);
        EXPECT_TRUE(app.app->state().playlist_track.load());
    }
}

TEST_F(CtlRestore, AnEmptySavedListLeavesThePlaylistAsItIs) {
    Settings settings;
    settings.play_mode = PlayMode::random;
    settings.lazer_set = sets[2];
    settings.lazer_sha2 = std::nullopt;
    RecordedApp app(settings);
    ASSERT_TRUE(restore_playback(*app.app).has_value());
    {
        std::lock_guard lock(app.app->state().playlist_lock);
        EXPECT_EQ(app.app->state().playlist.mode(), PlayMode::list_order);
        EXPECT_TRUE(app.app->state().playlist.entries().empty());
    }
    // The saved track itself is played.
    const auto tracks = app.emitted("wall://track");
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_NE(tracks[0].find("\"setId\":\"" + sets[2] + "\""), std::string::npos);
}

TEST_F(CtlRestore, ATrackGoneFromTheLibraryIsClearedAndTheSavedPathPlayed) {
    Settings settings;
    settings.lazer_set = "a set the library no longer has";
    settings.lazer_sha2 = "abc";
    settings.path = "/songs/saved.osz";
    settings.diff = "Insane";
    settings.speed = 1.25f;
    settings.storyboard = false;
    settings.upscale = "anime4k";
    settings.upscale_quality = "ul";
    RecordedApp app(settings);
    ASSERT_TRUE(restore_playback(*app.app).has_value());

    const Settings written = world->saved_settings();
    EXPECT_EQ(written.lazer_set, std::nullopt);
    EXPECT_EQ(written.lazer_sha2, std::nullopt);
    EXPECT_FALSE(app.app->state().playlist_track.load());
    EXPECT_TRUE(app.emitted("wall://track").empty());
    ASSERT_EQ(app.sent().size(), 1u);
    EXPECT_EQ(app.sent()[0],
              R"({"cmd":"load","path":"/songs/saved.osz","diff":"Insane","fail":false,"speed":1.25,"start":0.0,)"
              R"("loop_playback":false,"manifest":null,"skin":null,"force_colours":false,"hidden":false,"mods":0,)"
              R"("storyboard":false,"video":false,"beatmap_hitsounds":true,"upscale":"anime4k-ul","monitor":null,)"
              R"("upscale_quality":"ul"})");
    // The saved path and the playlist are left as they were.
    EXPECT_EQ(written.path, "/songs/saved.osz");
}

TEST_F(CtlRestore, NothingSavedStartsNoRenderer) {
    LUMO_REQUIRE_PROGRAM(::lumo::testing::built_program("lumo-fake-renderer").string());
    test::FakeApp fake;
    ASSERT_TRUE(restore_playback(*fake.app).has_value());
    EXPECT_FALSE(fake.running());
    EXPECT_TRUE(lumo::testing::file_names(fake.dir.path()).empty());
    EXPECT_TRUE(fake.host->emitted().empty());
}

TEST_F(CtlRestore, TheCurrentEntryOfAShuffleIsTheOneRestored) {
    Settings settings;
    settings.playlist = five();
    settings.play_mode = PlayMode::random;
    RecordedApp before(settings);
    std::string chosen;
    {
        std::lock_guard lock(before.app->state().playlist_lock);
        auto& playlist = before.app->state().playlist;
        playlist.restore(settings.playlist, PlayMode::random, 0);
        // Walk into the shuffle until its current entry is not the list's first.
        while (playlist.current()->set_id == sets[0]) playlist.step_forward();
        chosen = playlist.current()->set_id;
    }
    persist_playlist(*before.app);

    RecordedApp after(world->saved_settings());
    ASSERT_TRUE(restore_playback(*after.app).has_value());
    EXPECT_EQ(current(after)->set_id, chosen);
}

} // namespace
} // namespace lumo::ctl
