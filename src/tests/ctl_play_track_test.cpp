// Playing a track: the library route and the path cache it leaves, the cache route on a second
// play without a library load, stale cache entries, the difficulty choice, keys from outside that
// would name files outside the set, what a play does to the playlist, and the fields of `load`.

#include "src/ctl/library_cache.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/track_ref.hpp"
#include "src/lazer/store.hpp"
#include "src/path_cache/path_cache_json.hpp"
#include "src/tests/ctl_play_support.hpp"
#include "src/tests/protocol_printers.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>

namespace lumo::ctl {
namespace {

using test::PlayWorld;
using test::RecordedApp;

Settings with_source(std::string source) {
    Settings settings;
    settings.source = std::move(source);
    return settings;
}

Command::Load load_of(const std::string& line) {
    auto command = Command::deserialize(line);
    EXPECT_TRUE(command.has_value()) << line;
    const auto* load = command ? command->get_if<Command::Load>() : nullptr;
    return load ? *load : Command::Load{};
}

std::string track_json(std::string_view set_id, std::string_view sha2, std::uint64_t qid = 0) {
    TrackRef ref;
    ref.set_id = set_id;
    ref.sha2 = std::string(sha2);
    ref.qid = qid;
    return to_json(ref);
}

// The hardest difficulty: what the default setting (no target) plays.
const LibraryBeatmap& hardest(const LibrarySet& set) {
    return *std::ranges::max_element(set.beatmaps, {}, &LibraryBeatmap::star_rating);
}

fs::path osu_path_of(const PlayWorld& world, const LibrarySet& set, std::string_view key) {
    return set.root ? fs::path(*set.root) / key : *lazer::store_file(world.lazer, key);
}

class CtlPlayTrack : public ::testing::Test {
protected:
    void SetUp() override { LUMO_REQUIRE_OSU_DATA(); }
};

TEST_F(CtlPlayTrack, FirstPlayGoesThroughTheLibraryAndThePlayAfterThroughTheCache) {
    for (const std::string source : {"lazer", "stable"}) {
        SCOPED_TRACE(source);
        PlayWorld world;
        RecordedApp first(with_source(source));
        const auto library = load_library(*first.app, source, false).value();
        const LibrarySet* set = test::set_with_difficulties(*library, 3);
        ASSERT_NE(set, nullptr);
        const std::string key = hardest(*set).sha2;
        const fs::path osu = osu_path_of(world, *set, key);

        ASSERT_EQ(play_track_routed(*first.app, test::track_of(set->id, std::nullopt, 72), 1500.0f).value(),
                  TrackRoute::library);
        ASSERT_EQ(first.sent().size(), 1u);
        const Command::Load load = load_of(first.sent()[0]);
        EXPECT_EQ(load.path, osu.string());
        EXPECT_EQ(load.diff, std::nullopt);
        EXPECT_EQ(load.start, 1500.0f);
        EXPECT_EQ(load.mods, 72u);
        if (set->root) {
            EXPECT_EQ(load.manifest, std::nullopt);
        } else {
            EXPECT_EQ(load.manifest, lazer::manifest_of_set(set->files, world.lazer));
            EXPECT_FALSE(load.manifest->empty());
        }
        EXPECT_EQ(first.emitted("wall://track"), std::vector<std::string>{track_json(set->id, key)});
        // The track had no sha2 of its own, so none is saved: a restore chooses again.
        const Settings saved = world.saved_settings();
        EXPECT_EQ(saved.lazer_set, set->id);
        EXPECT_EQ(saved.lazer_sha2, std::nullopt);

        // The cache holds every difficulty, each with its own .osu.
        const auto cached = path_cache::get(set->id);
        ASSERT_TRUE(cached.has_value());
        ASSERT_EQ(cached->diffs.size(), set->beatmaps.size());
        for (std::size_t i = 0; i < set->beatmaps.size(); ++i) {
            EXPECT_EQ(cached->diffs[i].sha2, set->beatmaps[i].sha2);
            EXPECT_EQ(cached->diffs[i].osu_path, osu_path_of(world, *set, set->beatmaps[i].sha2).string());
            EXPECT_TRUE(fs::is_regular_file(cached->diffs[i].osu_path)) << cached->diffs[i].osu_path;
        }
        EXPECT_EQ(cached->manifest, load.manifest);

        // A new process plays it again from the cache alone: no library is loaded.
        RecordedApp second(with_source(source));
        ASSERT_EQ(play_track_routed(*second.app, test::track_of(set->id, std::nullopt, 72), 1500.0f).value(),
                  TrackRoute::cache);
        EXPECT_EQ(cached_library(*second.app), nullptr);
        EXPECT_EQ(second.sent(), first.sent());
        EXPECT_EQ(second.emitted("wall://track"), first.emitted("wall://track"));
    }
}

TEST_F(CtlPlayTrack, ACachedOsuThatIsGoneDropsTheEntryAndTheLibraryDecides) {
    for (const std::string source : {"lazer", "stable"}) {
        SCOPED_TRACE(source);
        PlayWorld world(PlayWorld::Data::copied);
        RecordedApp first(with_source(source));
        const auto library = load_library(*first.app, source, false).value();
        const LibrarySet* set = test::set_with_difficulties(*library, 2);
        ASSERT_NE(set, nullptr);
        const QueueEntry track = test::track_of(set->id, set->beatmaps[1].sha2);
        ASSERT_TRUE(play_track(*first.app, track, 0.0f).has_value());
        const fs::path osu = osu_path_of(world, *set, track.sha2.value());
        ASSERT_TRUE(path_cache::get(set->id).has_value());
        ASSERT_TRUE(fs::remove(osu));

        RecordedApp second(with_source(source));
        const auto played = play_track_routed(*second.app, track, 0.0f);
        if (set->root) {
            // An osu!stable .osu that is missing is the renderer's to report.
            ASSERT_EQ(played.value(), TrackRoute::library);
            ASSERT_EQ(second.sent().size(), 1u);
            EXPECT_EQ(load_of(second.sent()[0]).path, osu.string());
        } else {
            ASSERT_FALSE(played.has_value());
            EXPECT_EQ(played.error().root(), std::string(blob_missing_prefix) + osu.string());
            EXPECT_TRUE(second.sent().empty());
        }
        EXPECT_NE(cached_library(*second.app), nullptr);
        // Gone, and not written again for a .osu that does not exist.
        EXPECT_FALSE(path_cache::get(set->id).has_value());
    }
}

// A cache entry written by hand: difficulties with .osu files of their own in the test folder.
struct HandCache {
    std::string set_id = "hand-set";
    CachedSet set;

    HandCache(const PlayWorld& world, std::vector<std::pair<std::string, double>> diffs) {
        for (const auto& [sha2, star] : diffs) {
            const fs::path osu = world.dir.path() / (sha2 + ".osu");
            std::ofstream(osu) << "osu file format v14\n";
            set.diffs.push_back({sha2, "[" + sha2 + "]", star, 61000.0, osu.string()});
        }
        path_cache::put(set_id, set);
    }
};

TEST_F(CtlPlayTrack, TheCachedDifficultyIsTheTracksOwnElseTheTargetStarRule) {
    // (A rating that is not a number cannot reach the cache: its file keeps 0 in its place.)
    const struct {
        std::optional<double> target;
        std::optional<std::string> sha2;
        std::string played;
    } cases[] = {
        {std::nullopt, std::nullopt, "B"},  // the highest
        {-1.0, std::nullopt, "E"},          // the lowest
        {0.0, std::nullopt, "E"},           // the nearest to 0 is the lowest too
        {5.5, std::nullopt, "A"},           // 5.0 and 6.0 are as near: the earlier
        {5.0, std::nullopt, "A"},           // A and D alike: the earlier
        {std::nullopt, "D", "D"},           // the track's own
        {-1.0, "not-cached", "E"},          // an own sha2 the cache lacks: the rule
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.target) + " " + c.sha2.value_or("-"));
        PlayWorld world;
        const HandCache cache(world, {{"A", 5.0}, {"B", 6.0}, {"D", 5.0}, {"E", 2.0}});
        Settings settings;
        settings.target_star = c.target;
        RecordedApp app(settings);
        ASSERT_EQ(play_track_routed(*app.app, test::track_of(cache.set_id, c.sha2), 0.0f).value(),
                  TrackRoute::cache);
        ASSERT_EQ(app.sent().size(), 1u);
        EXPECT_EQ(load_of(app.sent()[0]).path, (world.dir.path() / (c.played + ".osu")).string());
        EXPECT_EQ(app.emitted("wall://track"), std::vector<std::string>{track_json(cache.set_id, c.played)});
    }

    // One difficulty is played whatever the track names.
    PlayWorld world;
    const HandCache single(world, {{"only", 3.0}});
    RecordedApp app;
    ASSERT_TRUE(play_track(*app.app, test::track_of(single.set_id, "other"), 0.0f).has_value());
    EXPECT_EQ(app.emitted("wall://track"), std::vector<std::string>{track_json(single.set_id, "only")});
}

TEST_F(CtlPlayTrack, KeysThatAreNoPlainFileOfTheSetAreRefusedAndNothingIsSent) {
    for (const std::string source : {"stable", "lazer"}) {
        PlayWorld world;
        RecordedApp app(with_source(source));
        const auto library = load_library(*app.app, source, false).value();
        const LibrarySet& set = library->sets.front();
        for (const std::string& key : std::vector<std::string>{"../x.osu", "/etc/passwd", "", "a/b", ".", "..", std::string("a\0b", 3)}) {
            SCOPED_TRACE(source + " [" + key + "]");
            const auto played = play_track(*app.app, test::track_of(set.id, key), 0.0f);
            ASSERT_FALSE(played.has_value());
            EXPECT_EQ(played.error().root(), "难度键无效:" + key);
        }
        EXPECT_TRUE(app.sent().empty());
        EXPECT_TRUE(app.emitted("wall://track").empty());
        EXPECT_FALSE(path_cache::get(set.id).has_value());
    }

    // An osu!stable key that is a plain name but no file of the folder goes to the renderer as
    // it is, and is not cached.
    PlayWorld world;
    RecordedApp app(with_source("stable"));
    const auto library = load_library(*app.app, "stable", false).value();
    const LibrarySet& set = library->sets.front();
    ASSERT_TRUE(play_track(*app.app, test::track_of(set.id, "no such diff.osu"), 0.0f).has_value());
    ASSERT_EQ(app.sent().size(), 1u);
    EXPECT_EQ(load_of(app.sent()[0]).path, (fs::path(*set.root) / "no such diff.osu").string());
    EXPECT_EQ(app.emitted("wall://track"), std::vector<std::string>{track_json(set.id, "no such diff.osu")});
    EXPECT_FALSE(path_cache::get(set.id).has_value());
}

TEST_F(CtlPlayTrack, APlayFillsThePlaylistEntriesOfItsSetWithoutBlankingThem) {
    PlayWorld world;
    const HandCache cache(world, {{"easy", 2.0}, {"hard", 6.0}});
    RecordedApp app;
    {
        std::lock_guard lock(app.app->state().playlist_lock);
        app.app->state().playlist.restore(
            std::vector<SavedTrack>{{cache.set_id, std::nullopt, 0, "My title", "My artist", 1234.0},
                                    {"other", std::nullopt, 0, "Other", "Them", 99.0},
                                    {cache.set_id, "hard", 0, "", "", 0.0},
                                    {cache.set_id, "easy", 0, "", "", 0.0}},
            PlayMode::list_order, 0);
    }

    // Played on demand (the hardest, nothing known of the track): the entries of the set on that
    // difficulty keep their own texts, a titleless one is named after the difficulty, and the
    // length is the difficulty's.
    ASSERT_TRUE(play_track(*app.app, test::track_of(cache.set_id), 0.0f).has_value());
    const std::vector<SavedTrack> on_demand = world.saved_settings().playlist;
    EXPECT_EQ(on_demand, (std::vector<SavedTrack>{{cache.set_id, std::nullopt, 0, "My title", "My artist", 61000.0},
                                                  {"other", std::nullopt, 0, "Other", "Them", 99.0},
                                                  {cache.set_id, "hard", 0, "[hard]", "", 61000.0},
                                                  {cache.set_id, "easy", 0, "", "", 0.0}}));

    // A track that knows its texts writes them over every entry of its set on that difficulty.
    QueueEntry known = test::track_of(cache.set_id, "hard");
    known.title = "T";
    known.artist = "A";
    known.length_ms = 5.0;
    ASSERT_TRUE(play_track(*app.app, known, 0.0f).has_value());
    EXPECT_EQ(world.saved_settings().playlist,
              (std::vector<SavedTrack>{{cache.set_id, std::nullopt, 0, "T", "A", 5.0},
                                       {"other", std::nullopt, 0, "Other", "Them", 99.0},
                                       {cache.set_id, "hard", 0, "T", "A", 5.0},
                                       {cache.set_id, "easy", 0, "", "", 0.0}}));
    EXPECT_EQ(world.saved_settings().lazer_sha2, "hard");
}

TEST_F(CtlPlayTrack, TheSettingsGiveTheFieldsOfLoad) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        std::string upscale, quality;
        std::optional<std::string> monitor;
        float start;
        std::string want_upscale;
        float want_start;
    } cases[] = {
        {"anime4k", "l", std::nullopt, -5.0f, "anime4k-l", 0.0f},
        {"anime4k", "m", "DP-1", nan, "anime4k", 0.0f},
        {"anime4k_a", "vl", "", 2500.0f, "anime4k_a-vl", 2500.0f},
        {"fsr", "ul", std::nullopt, std::numeric_limits<float>::infinity(), "fsr", 0.0f},
        {"off", "s", std::nullopt, 0.0f, "off", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.upscale + "/" + c.quality);
        PlayWorld world;
        const HandCache cache(world, {{"x", 1.0}});
        Settings settings;
        settings.fail = true;
        settings.speed = 1.5f;
        settings.loop_playback = true;
        settings.hidden = true;
        settings.storyboard = false;
        settings.beatmap_hitsounds = false;
        settings.force_skin_colours = true;
        settings.skin = world.dir.path().string();  // a folder that exists
        settings.upscale = c.upscale;
        settings.upscale_quality = c.quality;
        settings.monitor = c.monitor;
        RecordedApp app(settings);
        ASSERT_TRUE(play_track(*app.app, test::track_of(cache.set_id, std::nullopt, 8), c.start).has_value());
        ASSERT_EQ(app.sent().size(), 1u);
        const Command::Load load = load_of(app.sent()[0]);
        Command::Load want;
        want.path = cache.set.diffs[0].osu_path;
        want.fail = true;
        want.speed = 1.5f;
        want.start = c.want_start;
        want.loop_playback = true;
        want.skin = world.dir.path().string();
        want.force_colours = true;
        want.hidden = true;
        want.mods = 8;
        want.storyboard = false;
        want.video = false;
        want.beatmap_hitsounds = false;
        want.upscale = c.want_upscale;
        want.monitor = std::nullopt;  // no display: no monitors
        want.upscale_quality = c.quality;
        EXPECT_EQ(load, want);
        // `diff` and `manifest` are written as null, not left out.
        EXPECT_NE(app.sent()[0].find(R"("diff":null)"), std::string::npos);
        EXPECT_NE(app.sent()[0].find(R"("manifest":null)"), std::string::npos);
    }
}

TEST_F(CtlPlayTrack, FailuresAreTheirTexts) {
    {
        PlayWorld world;
        RecordedApp app;
        const auto played = play_track(*app.app, test::track_of("no such set"), 0.0f);
        ASSERT_FALSE(played.has_value());
        EXPECT_EQ(played.error().root(), "谱面集不在曲库中(曲库可能已更新,请刷新)");
    }
    for (const std::string source : {"lazer", "stable"}) {
        PlayWorld world;
        (void)lazer::set_manual_dir(std::nullopt);
        (void)stable::set_manual_dir(std::nullopt);
        RecordedApp app(with_source(source));
        const auto played = play_track(*app.app, test::track_of("2402889"), 0.0f);
        ASSERT_FALSE(played.has_value());
        EXPECT_EQ(played.error().root(), source == "lazer" ? "未找到 osu!lazer 数据目录(client.realm)"
                                                           : "未找到 osu!stable 安装目录(需要 osu!.db)");
        EXPECT_TRUE(app.sent().empty());
    }
}

TEST_F(CtlPlayTrack, AnUnreadableCacheIsAnEmptyOne) {
    for (const std::string text : {"{not json", R"({"x":{"diffs":)", "\xff\xfe"}) {
        PlayWorld world;
        fs::create_directories(world.app_data());
        std::ofstream(world.app_data() / "path-cache.json") << text;
        RecordedApp app(with_source("stable"));
        ASSERT_EQ(play_track_routed(*app.app, test::track_of("2402889 youman feat GUMI - Worst Regret (Sped Up & Cut Ver)"),
                                    0.0f)
                      .value(),
                  TrackRoute::library);
        EXPECT_EQ(app.sent().size(), 1u);
    }
}

TEST_F(CtlPlayTrack, AFailedSendEmitsNothing) {
    PlayWorld world;
    const HandCache cache(world, {{"x", 1.0}});
    auto host = std::make_shared<test::RecordingHost>();
    RendererLaunch launch;
    launch.program = world.dir.path() / "no-such-renderer";
    auto app = App::create(host, Settings{}, std::move(launch));
    const auto played = play_track(*app, test::track_of(cache.set_id), 0.0f);
    ASSERT_FALSE(played.has_value());
    EXPECT_EQ(played.error().root(), "No such file or directory");
    EXPECT_TRUE(host->emitted().empty());
    // What comes before the send stays done.
    EXPECT_EQ(world.saved_settings().lazer_set, cache.set_id);
    EXPECT_TRUE(app->state().playlist_track.load());
    on_exit(*app);
}

} // namespace
} // namespace lumo::ctl
