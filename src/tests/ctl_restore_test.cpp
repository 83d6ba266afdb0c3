// Restoring playback: the playlist rebuilt from the saved list, the saved track made current and
// played, a track that cannot be played cleared in favour of the beatmap saved by its path, and
// nothing started when nothing is saved; the saved position across a restart.

#include "src/ctl/library_cache.hpp"
#include "src/ctl/playback_restore.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/ctl/playlist_steps.hpp"
#include "src/ctl/track_end.hpp"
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

// A saved list of both sources, osu!stable sets between the osu!lazer ones, with osu!lazer the
// source: at start (no library held yet) and after a renderer restart (the library held, no
// load to follow) only osu!lazer's entries make up the play order, and what plays after the
// restored track, at its end or by the tray, is always one of them.
TEST_F(CtlRestore, BesideAnotherSourcesEntriesEveryRestorePlaysOnlyTheLoadedLibrarys) {
    RecordedApp probe;
    const auto stable = load_library(*probe.app, "stable", false).value();
    ASSERT_GE(stable->sets.size(), 2u);
    const auto entry = [](const std::string& id) { return SavedTrack{id, std::nullopt, 0, "", "", 0.0}; };
    const std::vector<SavedTrack> list = {entry(stable->sets[0].id), entry(sets[0]), entry(stable->sets[1].id),
                                          entry(sets[1]), entry(sets[2])};
    const auto played = [](RecordedApp& app) {
        std::vector<std::string> out;
        for (const auto& payload : app.emitted("wall://track")) {
            const auto at = payload.find("\"setId\":\"") + 9;
            out.push_back(payload.substr(at, payload.find('"', at) - at));
        }
        return out;
    };
    const auto order_of = [](RecordedApp& app) {
        std::vector<std::string> out;
        std::lock_guard lock(app.app->state().playlist_lock);
        for (const auto& e : app.app->state().playlist.snapshot()) out.push_back(e.set_id);
        return out;
    };
    std::vector<std::string> lazer_only = {sets[0], sets[1], sets[2]};
    std::ranges::sort(lazer_only);

    for (const PlayMode mode : {PlayMode::list_order, PlayMode::random}) {
        SCOPED_TRACE(std::string(play_mode_name(mode)));
        Settings settings;
        settings.playlist = list;
        settings.playlist_pos = 1;
        settings.play_mode = mode;
        RecordedApp app(settings);
        for (const char* road : {"start", "restart"}) {
            SCOPED_TRACE(road);
            ASSERT_TRUE(restore_playback(*app.app).has_value());
            auto order = order_of(app);
            std::ranges::sort(order);
            EXPECT_EQ(order, lazer_only);
            EXPECT_EQ(current(app)->set_id, sets[0]);
            std::vector<std::string> saved_ids;
            for (const auto& track : world->saved_settings().playlist) saved_ids.push_back(track.set_id);
            EXPECT_EQ(saved_ids, (std::vector<std::string>{list[0].set_id, sets[0], list[2].set_id, sets[1], sets[2]}))
                << "no entry lost";
        }
        // Three track ends and the tray's next: each plays a shown entry, in the play order.
        const auto shown = order_of(app);
        for (int end = 0; end < 3; ++end) EXPECT_TRUE(on_track_ended(*app.app));
        ASSERT_TRUE(next_track(*app.app).has_value());
        const auto tracks = played(app);
        ASSERT_EQ(tracks.size(), 6u);
        for (const auto& track : tracks) EXPECT_TRUE(std::ranges::find(lazer_only, track) != lazer_only.end()) << track;
        if (mode == PlayMode::list_order) {
            EXPECT_EQ(std::vector(tracks.begin() + 2, tracks.end()),
                      (std::vector<std::string>{sets[1], sets[2], sets[0], sets[1]}));
        } else {
            const auto place = static_cast<std::size_t>(std::ranges::find(shown, sets[0]) - shown.begin());
            if (place + 1 < shown.size()) {
                EXPECT_EQ(tracks[2], shown[place + 1]);
            }
        }
    }
}

} // namespace
} // namespace lumo::ctl
