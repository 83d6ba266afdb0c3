// The commands that play from the playlist and change single entries: the skips in each mode and
// state, the play mode, playing a library set with and without its playlist entry, fixing
// difficulties and mods and the reload of the current entry, that no lock is held while a line
// goes to the renderer, and whole runs through the fake renderer's track ends.

#include "src/commands/playback_commands.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/tests/commands_queue_support.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <signal.h>

#include <future>
#include <set>

namespace lumo::commands {
namespace {

using namespace std::chrono_literals;
using test::Answer;
using test::json_text;
using test::QueueWorld;
using test::rejected;
using test::resolved;

TEST(CommandsPlayback, TheSkipsStepThroughThePlayOrderOrStartTheTrackOver) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::string_view letters;
        PlayMode mode;
        std::uint64_t pos;
        bool playlist_track;
        std::string_view command;
        std::string order_after;  // "" for an empty playlist
        std::vector<std::string> sent;
    } cases[] = {
        {"previous from the first place in list order", "ABC", PlayMode::list_order, 0, true, "skip_prev", "AB[C]",
         {"load C@0 mods=0 Home"}},
        {"previous from the first place in single loop", "ABC", PlayMode::single_loop, 0, true, "skip_prev", "AB[C]",
         {"load C@0 mods=0 Home"}},
        {"previous on an empty playlist", "", PlayMode::list_order, 0, true, "skip_prev", "", {"seek 0"}},
        {"previous while a restored beatmap file plays", "ABC", PlayMode::list_order, 1, false, "skip_prev", "A[B]C",
         {"seek 0"}},
        {"next in list order", "ABC", PlayMode::list_order, 0, true, "skip_next", "A[B]C",
         {"load B@0 mods=0 height of the summer"}},
        {"next past the end wraps", "ABC", PlayMode::list_order, 2, true, "skip_next", "[A]BC",
         {"load A@0 mods=0 collab expert"}},
        {"next on an empty playlist", "", PlayMode::list_order, 0, true, "skip_next", "", {"seek 0", "resume"}},
        {"next in single loop", "ABC", PlayMode::single_loop, 1, true, "skip_next", "A[B]C", {"seek 0", "resume"}},
        // Also while a restored beatmap file plays, as the tray's next does.
        {"next while a restored beatmap file plays", "ABC", PlayMode::list_order, 1, false, "skip_next", "AB[C]",
         {"load C@0 mods=0 Home"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill(c.letters, c.mode, c.pos);
        q.state().playlist_track = c.playlist_track;
        EXPECT_EQ(q.call(c.command), resolved("null"));
        EXPECT_EQ(q.order(), c.order_after);
        EXPECT_EQ(q.sent(), c.sent);
        // Only a play saves: the skip leaves it to the play.
        EXPECT_EQ(q.saved(), c.sent.front().starts_with("load"));
    }
}

TEST(CommandsPlayback, PreviousInRandomStepsBackWithoutAShuffle) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    q.fill("ABCDE", PlayMode::random, 0);
    q.to_first_place();
    q.state().playlist_track = true;
    const std::string before = q.order();
    ASSERT_EQ(before.substr(0, 1), "[");
    const char last = before.back();

    EXPECT_EQ(q.call("skip_prev"), resolved("null"));
    std::string expected = before.substr(1, 1) + before.substr(3);
    expected.back() = '[';
    expected += last;
    expected += ']';
    EXPECT_EQ(q.order(), expected);
    ASSERT_EQ(q.sent().size(), 1u);
    EXPECT_TRUE(q.sent()[0].starts_with(std::string("load ") + last + "@0")) << q.sent()[0];
}

TEST(CommandsPlayback, ThePlayModeIsTakenExactlyAndStoredWithTheCollection) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    q.fill("ABCDEFGHIJKLMNOP", PlayMode::random, 3);
    const std::string shuffled = q.order();

    EXPECT_EQ(q.call("playlist_set", R"({"mode":"Random","collection":"x"})"), rejected("未知播放模式：Random"));
    EXPECT_EQ(q.order(), shuffled);
    EXPECT_FALSE(q.saved());
    {
        std::lock_guard lock(q.state().settings_lock);
        EXPECT_EQ(q.state().settings.play_mode, PlayMode::list_order);
        EXPECT_EQ(q.state().settings.collection, std::nullopt);
    }

    // The same mode again draws a new shuffle; the current entry stays current.
    const auto current = q.current();
    EXPECT_EQ(q.call("playlist_set", R"({"mode":"random","collection":"最爱"})"), resolved("null"));
    EXPECT_NE(q.order(), shuffled);
    EXPECT_EQ(q.current(), current);
    ASSERT_TRUE(q.saved());
    const auto saved = q.world.saved_settings();
    EXPECT_EQ(saved.play_mode, PlayMode::random);
    EXPECT_EQ(saved.collection, "最爱");
    // The playlist itself is not saved here.
    EXPECT_TRUE(saved.playlist.empty());

    EXPECT_EQ(q.call("playlist_set", R"({"mode":"single_loop"})"), resolved("null"));
    EXPECT_EQ(q.world.saved_settings().collection, std::nullopt);
    EXPECT_TRUE(q.sent().empty());
}

TEST(CommandsPlayback, LibraryPlayLendsThePlaylistEntryOrPlaysOnDemand) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        char letter;
        std::optional<std::string_view> sha2;  // the difficulty name asked for
        Answer answer;
        std::string order_after;
        std::vector<std::string> sent;
        std::uint64_t track_qid;
    } cases[] = {
        {"a set without an entry", 'O', std::nullopt, resolved("null"), "A[B]I", {"load O@0 mods=0 Maple"}, 0},
        {"a set whose entry has its own difficulty and mods", 'I', std::nullopt, resolved("null"), "AB[I]",
         {"load I@0 mods=72 hard"}, 0},
        {"the entry's own difficulty asked for", 'I', "hard", resolved("null"), "AB[I]", {"load I@0 mods=72 hard"}, 0},
        {"another difficulty than the entry's", 'I', "normal", resolved("null"), "A[B]I", {"load I@0 mods=0 normal"}, 0},
        {"a set the library lacks", '?', std::nullopt, rejected("谱面集不在曲库中"), "A[B]I", {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill("ABI", PlayMode::list_order, 1);
        ASSERT_EQ(q.call("queue_set_entry", R"({"qid":3,"mods":72,"sha2":)" + json_text(q.key('I', "hard")) + "}"),
                  resolved("null"));
        q.forget_saves();
        const std::string set_id = c.letter == '?' ? "9999 nobody - nothing" : q.id(c.letter);
        const std::string sha2 = c.sha2 ? json_text(q.key(c.letter, *c.sha2)) : "null";
        EXPECT_EQ(q.call("library_play", R"({"setId":)" + json_text(set_id) + R"(,"sha2":)" + sha2 + "}"), c.answer);
        EXPECT_EQ(q.order(), c.order_after);
        EXPECT_EQ(q.sent(), c.sent);
        EXPECT_EQ(q.saved(), c.answer.ok);
        const auto tracks = q.recorded.emitted("wall://track");
        ASSERT_EQ(tracks.size(), c.sent.size());
        if (!tracks.empty()) {
            EXPECT_NE(tracks[0].find(R"("qid":0,)"), std::string::npos) << tracks[0];
        }
    }
}

TEST(CommandsPlayback, ALibraryThatCannotLoadIsTheCommandsError) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q(test::stable_settings(), ctl::test::PlayWorld::Data::copied);
    q.fill("AB", PlayMode::list_order, 0);
    // The database gone and the loaded library forgotten: the next load fails.
    std::filesystem::remove(q.world.stable / "osu!.db");
    {
        std::lock_guard lock(q.state().library_lock);
        q.state().library.reset();
    }
    q.forget_saves();
    const std::string args = R"({"setId":)" + json_text(q.id('A')) + "}";
    EXPECT_EQ(q.call("library_play", args), rejected(std::string(ctl::no_stable_install_text)));
    EXPECT_EQ(q.call("queue_set_diff", R"({"qids":[1,2],"target":null})"), rejected("曲库未就绪,稍后再试"));
    EXPECT_EQ(q.order(), "[A]B");
    EXPECT_FALSE(q.saved());
    EXPECT_TRUE(q.sent().empty());
}

TEST(CommandsPlayback, QueueSetDiffFixesEachNamedEntrysDifficultyByTheTarget) {
    LUMO_REQUIRE_OSU_DATA();
    const struct {
        std::string name;
        std::string_view letters;
        std::string args;
        Answer answer;
        std::vector<std::optional<std::string_view>> diffs;  // per entry, in list order
        std::vector<std::string> sent;
    } cases[] = {
        {"the easiest, the current entry reloaded", "AHI", R"({"qids":[3,1,77],"target":-1})", resolved("null"),
         {"insane", std::nullopt, "normal"}, {}},
        {"the hardest for null", "AHI", R"({"qids":[2],"target":null})", resolved("null"),
         {std::nullopt, "HD1", std::nullopt}, {}},
        {"the nearest", "AHI", R"({"qids":[2,3],"target":4.7})", resolved("null"),
         {std::nullopt, "Insane", "insane"}, {}},
        {"only unknown qids", "AHI", R"({"qids":[9,10]})", rejected("没有可设置的条目(曲库中不存在?)"),
         {std::nullopt, std::nullopt, std::nullopt}, {}},
        {"no qids", "AHI", R"({"qids":[]})", rejected("没有可设置的条目(曲库中不存在?)"),
         {std::nullopt, std::nullopt, std::nullopt}, {}},
        {"only entries whose sets are gone", "??A", R"({"qids":[1,2]})", rejected("没有可设置的条目(曲库中不存在?)"),
         {std::nullopt, std::nullopt, std::nullopt}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill(c.letters, PlayMode::list_order, 2);
        if (c.letters.contains('?')) {
            ASSERT_TRUE(ctl::load_library(q.app(), "stable", true).has_value());
        }
        q.forget_saves();
        EXPECT_EQ(q.call("queue_set_diff", c.args), c.answer);
        std::vector<std::optional<std::string>> diffs;
        {
            std::lock_guard lock(q.state().playlist_lock);
            for (const auto& entry : q.state().playlist.entries()) {
                diffs.push_back(entry.sha2 ? std::optional(q.diff_name(q.letter_of(entry.set_id), *entry.sha2))
                                           : std::nullopt);
            }
        }
        ASSERT_EQ(diffs.size(), c.diffs.size());
        for (std::size_t i = 0; i < diffs.size(); ++i) EXPECT_EQ(diffs[i], c.diffs[i]) << "entry " << i;
        EXPECT_EQ(q.saved(), c.answer.ok);
        // Entry 3 is current: naming it reloads it with its new difficulty.
        const bool reloads = c.answer.ok && c.args.find('3') != std::string::npos;
        EXPECT_EQ(q.sent(), reloads ? std::vector<std::string>{"load I@0 mods=0 " + std::string(*c.diffs[2])}
                                    : std::vector<std::string>{});
    }
}

TEST(CommandsPlayback, AStarTargetHalfwayBetweenTwoDifficultiesGivesTheEarlierOne) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    // A library of its own, held as the loaded one for the source.
    Library made;
    LibrarySet set;
    set.id = "tie";
    set.root = "/nonexistent/tie";
    for (const auto& [key, star] : {std::pair{"one.osu", 1.0}, {"five.osu", 5.0}, {"six.osu", 6.0}}) {
        LibraryBeatmap b;
        b.sha2 = key;
        b.name = key;
        b.star_rating = star;
        set.beatmaps.push_back(b);
    }
    made.sets.push_back(set);
    std::reverse(set.beatmaps.begin(), set.beatmaps.end());
    set.id = "tie reversed";
    made.sets.push_back(set);
    {
        std::lock_guard lock(q.state().library_lock);
        q.state().library = ctl::LoadedLibrary{"stable", share(made)};
    }
    {
        std::lock_guard lock(q.state().playlist_lock);
        q.state().playlist.restore(std::vector<SavedTrack>{{"tie", std::nullopt, 0, "", "", 0.0},
                                                           {"tie reversed", std::nullopt, 0, "", "", 0.0}},
                                   PlayMode::list_order, 0);
    }
    EXPECT_EQ(q.call("queue_set_diff", R"({"qids":[1,2],"target":5.5})"), resolved("null"));
    std::lock_guard lock(q.state().playlist_lock);
    EXPECT_EQ(q.state().playlist.entries()[0].sha2, "five.osu");
    EXPECT_EQ(q.state().playlist.entries()[1].sha2, "six.osu");
}

TEST(CommandsPlayback, ChangedModsAndEntriesReloadOnlyTheCurrentEntryWhereTheRendererWas) {
    LUMO_REQUIRE_OSU_DATA();
    const Event paused = Event::Status{12345.0f, 60000.0f, false, 1.0f, 1.0f, false, 60};
    const Event playing = Event::Status{2000.0f, 60000.0f, true, 1.0f, 1.0f, false, 60};
    const Event exited = Event::Exited{};
    const struct {
        std::string name;
        std::string_view command;
        std::string args;  // "{key}" stands for the key of I's "hard"
        std::optional<Event> kept;
        Answer answer;
        bool saved;
        std::vector<std::string> sent;
    } cases[] = {
        {"mods of no entry", "queue_set_mods", R"({"qids":[],"mods":8})", paused, resolved("null"), false, {}},
        {"mods not naming the current entry", "queue_set_mods", R"({"qids":[1,9],"mods":8})", paused,
         resolved("null"), true, {}},
        {"mods of the current entry, playing", "queue_set_mods", R"({"qids":[3],"mods":4294967295})", playing,
         resolved("null"), true, {"load I@2000 mods=4294967295 stay with me"}},
        {"mods of the current entry, nothing kept", "queue_set_mods", R"({"qids":[3],"mods":16})", std::nullopt,
         resolved("null"), true, {"load I@0 mods=16 stay with me"}},
        {"mods of the current entry, the renderer gone", "queue_set_mods", R"({"qids":[3],"mods":16})",
         exited, resolved("null"), true, {"load I@0 mods=16 stay with me"}},
        {"the current entry while paused", "queue_set_entry", R"({"qid":3,"mods":64,"sha2":"{key}"})", paused,
         resolved("null"), true, {"load I@12345 mods=64 hard", "pause"}},
        {"another entry", "queue_set_entry", R"({"qid":2,"mods":64,"sha2":null})", paused, resolved("null"), true,
         {}},
        {"an unknown qid", "queue_set_entry", R"({"qid":4,"mods":64,"sha2":null})", paused, rejected("条目不存在"),
         false, {}},
        // Stored as given; the play refuses it and the change stays saved.
        {"a key that is no file name of the set", "queue_set_entry", R"({"qid":3,"mods":1,"sha2":"../x.osu"})",
         paused, rejected("难度键无效:../x.osu"), true, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QueueWorld q;
        q.fill("ABI", PlayMode::list_order, 2);
        {
            std::lock_guard lock(q.state().last_event_lock);
            q.state().last_event = c.kept;
        }
        std::string args = c.args;
        if (const auto at = args.find("{key}"); at != std::string::npos) args.replace(at, 5, q.key('I', "hard"));
        EXPECT_EQ(q.call(c.command, args), c.answer);
        EXPECT_EQ(q.saved(), c.saved);
        EXPECT_EQ(q.sent(), c.sent);
        EXPECT_EQ(q.order(), "AB[I]");
    }
}

TEST(CommandsPlayback, AChangedCurrentEntryReplacesATrackPlayedOnDemand) {
    LUMO_REQUIRE_OSU_DATA();
    QueueWorld q;
    q.fill("AB", PlayMode::list_order, 1);
    ASSERT_EQ(q.call("library_play", R"({"setId":)" + json_text(q.id('H')) + "}"), resolved("null"));
    EXPECT_EQ(q.call("queue_set_mods", R"({"qids":[2],"mods":8})"), resolved("null"));
    EXPECT_EQ(q.sent(), (std::vector<std::string>{"load H@0 mods=0 HD1", "load B@0 mods=8 height of the summer"}));
    ASSERT_TRUE(q.saved());
    EXPECT_EQ(q.world.saved_settings().playlist.at(1).mods, 8u);
}

// Nothing of the command's is locked while a line goes to the renderer: another thread takes the
// playlist, settings and last-event locks, each in turn, while the line is being written.
TEST(CommandsPlayback, NoLockIsHeldWhileALineGoesToTheRenderer) {
    LUMO_REQUIRE_OSU_DATA();
    ctl::test::PlayWorld world;
    auto sent = std::make_shared<std::vector<std::string>>();
    auto held = std::make_shared<std::vector<std::string>>();
    std::shared_ptr<ctl::App> app;
    ctl::App* raw = nullptr;
    auto probe = [sent, held, &raw](std::string_view line) {
        auto& state = raw->state();
        auto taken = std::async(std::launch::async, [&state] {
            { std::lock_guard a(state.playlist_lock); }
            { std::lock_guard b(state.settings_lock); }
            { std::lock_guard c(state.last_event_lock); }
        });
        if (taken.wait_for(test::reply_timeout / 2) != std::future_status::ready) held->emplace_back(line);
        taken.wait();
        sent->emplace_back(line);
    };
    app = ctl::App::create(std::make_shared<ctl::test::RecordingHost>(), test::stable_settings(), {}, probe);
    raw = app.get();
    Runtime runtime;
    const auto library = ctl::load_library(*app, "stable", false);
    ASSERT_TRUE(library.has_value());
    {
        std::vector<SavedTrack> saved;
        for (std::size_t i = 0; i < 3; ++i) saved.push_back({(*library)->sets[i].id, std::nullopt, 0, "", "", 0.0});
        std::lock_guard lock(app->state().playlist_lock);
        app->state().playlist.restore(saved, PlayMode::list_order, 0);
    }
    {
        std::lock_guard lock(app->state().last_event_lock);
        app->state().last_event = Event::Status{1.0f, 60000.0f, false, 1.0f, 1.0f, false, 60};
    }
    app->state().playlist_track = true;
    const std::string first = (*library)->sets[0].id;
    const std::pair<std::string_view, std::string> calls[] = {
        {"skip_next", "{}"},
        {"skip_prev", "{}"},
        {"library_play", R"({"setId":")" + first + R"("})"},
        {"queue_set_mods", R"({"qids":[1],"mods":2})"},
        {"queue_set_entry", R"({"qid":1,"mods":2,"sha2":null})"},
        {"queue_set_diff", R"({"qids":[1],"target":-1})"},
        {"playlist_add", R"({"setId":")" + first + R"(","mods":4})"},
        {"playlist_set", R"({"mode":"single_loop"})"},
        {"skip_next", "{}"},
    };
    for (const auto& [name, args] : calls) {
        SCOPED_TRACE(name);
        test::Replies replies;
        invoke(app, runtime, name, args, "main", replies.make());
        ASSERT_TRUE(replies.wait_count(1));
        EXPECT_TRUE(replies.answers()[0].ok) << replies.answers()[0];
    }
    // Every play and every pause after one, and the seek and resume of the last next.
    EXPECT_EQ(sent->size(), 2u + 1u + 2u * 4u + 2u);
    EXPECT_EQ(*held, std::vector<std::string>{});
}

// Whole runs through the fake renderer: each `ended` plays the next entry, in list order and in
// random, and a renderer killed while playing is replaced by the next skip.
class CommandsPlaybackRun : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_OSU_DATA();
        LUMO_REQUIRE_PROGRAM(lumo::testing::built_program("lumo-fake-renderer").string());
        world = std::make_unique<ctl::test::PlayWorld>();
        app = std::make_unique<test::CommandsApp>(test::stable_settings());
        library = ctl::load_library(app->app(), "stable", false).value();
    }
    void fill(std::size_t n, PlayMode mode) {
        std::vector<SavedTrack> saved;
        for (std::size_t i = 0; i < n; ++i) saved.push_back({library->sets[i].id, std::nullopt, 0, "", "", 0.0});
        std::lock_guard lock(app->state().playlist_lock);
        app->state().playlist.restore(saved, mode, 0);
    }
    void to_first_place() {
        std::lock_guard lock(app->state().playlist_lock);
        while (app->state().playlist.pos() != 0) app->state().playlist.step_back();
    }
    // The set of each load the fakes received, in order.
    std::vector<std::string> loaded_sets() {
        std::vector<std::string> out;
        for (const auto& line : app->fake.received()) {
            const auto command = Command::deserialize(line);
            if (const auto* load = command ? command->get_if<Command::Load>() : nullptr) {
                out.push_back(std::filesystem::path(load->path).parent_path().filename().string());
            }
        }
        return out;
    }
    // Ends the playing track and waits for the next load.
    bool end_track(std::size_t loads_before) {
        if (!app->fake.direct(R"(line {"event":"ended"})")) return false;
        const auto until = std::chrono::steady_clock::now() + test::reply_timeout;
        while (loaded_sets().size() <= loads_before) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(2ms);
        }
        return true;
    }
    std::vector<std::string> order_ids() {
        std::lock_guard lock(app->state().playlist_lock);
        std::vector<std::string> out;
        for (const auto& e : app->state().playlist.snapshot()) out.push_back(e.set_id);
        return out;
    }

    std::unique_ptr<ctl::test::PlayWorld> world;
    std::unique_ptr<test::CommandsApp> app;
    SharedLibrary library;
};

TEST_F(CommandsPlaybackRun, ListOrderPlaysEachEntryThenStartsOver) {
    fill(3, PlayMode::list_order);
    ASSERT_EQ(app->call("library_play", R"({"setId":")" + library->sets[0].id + R"("})"), resolved("null"));
    ASSERT_TRUE(app->fake.wait_received(22, test::reply_timeout));
    for (std::size_t loads = 1; loads < 4; ++loads) ASSERT_TRUE(end_track(loads)) << loads;
    const auto& s = library->sets;
    EXPECT_EQ(loaded_sets(), (std::vector<std::string>{s[0].id, s[1].id, s[2].id, s[0].id}));
}

TEST_F(CommandsPlaybackRun, RandomPlaysAWholeShuffleThenOneNotStartingWithTheLast) {
    fill(4, PlayMode::random);
    ASSERT_EQ(app->call("playlist_set", R"({"mode":"random"})"), resolved("null"));
    to_first_place();
    const auto first_round = order_ids();
    ASSERT_EQ(app->call("library_play", R"({"setId":")" + first_round[0] + R"("})"), resolved("null"));
    ASSERT_TRUE(app->fake.wait_received(22, test::reply_timeout));
    for (std::size_t loads = 1; loads < 5; ++loads) ASSERT_TRUE(end_track(loads)) << loads;
    const auto played = loaded_sets();
    ASSERT_EQ(played.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(played.begin(), played.begin() + 4), first_round);
    EXPECT_NE(played[4], first_round[3]);
    EXPECT_EQ(std::set<std::string>(played.begin(), played.begin() + 4).size(), 4u);
    EXPECT_EQ(order_ids()[0], played[4]);
}

TEST_F(CommandsPlaybackRun, AfterTheRendererIsKilledTheNextSkipStartsANewOneWithTheNextEntry) {
    fill(3, PlayMode::list_order);
    ASSERT_EQ(app->call("library_play", R"({"setId":")" + library->sets[0].id + R"("})"), resolved("null"));
    ASSERT_TRUE(app->fake.wait_received(22, test::reply_timeout));
    const pid_t first = app->fake.pid_now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(app->fake.host->wait_for(ctl::test::exited_line, 1, test::reply_timeout));

    EXPECT_EQ(app->call("skip_next"), resolved("null"));
    ASSERT_NE(app->fake.wait_new_pid(first, test::reply_timeout), 0);
    ASSERT_TRUE(app->fake.wait_received(44, test::reply_timeout));
    const auto& s = library->sets;
    EXPECT_EQ(loaded_sets(), (std::vector<std::string>{s[0].id, s[1].id}));
}

TEST(CommandsPlaybackLive, ASetPlayedFromTheLibraryIsLoadedByTheRealRenderer) {
    LUMO_REQUIRE_OSU_DATA();
    LUMO_REQUIRE_LUMO();
    LUMO_PRIVATE_XVFB(x, "320x180x24");
#ifdef LUMO_SANITIZED
    constexpr auto load_time = 60s;
#else
    constexpr auto load_time = 20s;
#endif
    ctl::test::PlayWorld world;
    lumo::testing::TempDir temp;
    // The renderer inherits these: our X server, a private temporary folder, no sound server.
    lumo::testing::ScopedEnv display("DISPLAY", x.display());
    lumo::testing::ScopedEnv tmp("TMPDIR", temp.path().string());
    lumo::testing::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/pulse");
    ctl::test::FakeApp live(test::stable_settings(), {"lumo", "--preview", "320x180"}, std::nullopt,
                            lumo::testing::built_program("lumo"));
    Runtime runtime;
    const auto library = ctl::load_library(*live.app, "stable", false);
    ASSERT_TRUE(library.has_value());
    const auto set = std::ranges::find_if((*library)->sets, [](const LibrarySet& s) { return s.online_id == 2402889; });
    ASSERT_NE(set, (*library)->sets.end());

    test::Replies replies;
    invoke(live.app, runtime, "library_play", R"({"setId":")" + set->id + R"(","sha2":null})", "main", replies.make());
    ASSERT_TRUE(replies.wait_count(1));
    EXPECT_EQ(replies.answers()[0], resolved("null"));
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(1, load_time));
    for (const auto& line : live.host->events()) {
        const auto event = Event::deserialize(line);
        ASSERT_TRUE(event.has_value()) << line;
        if (const auto* loaded = event->get_if<Event::Loaded>()) {
            // The hardest difficulty's own file in the set folder.
            EXPECT_EQ(std::filesystem::path(loaded->path).parent_path(), std::filesystem::path(*set->root));
            EXPECT_EQ(std::filesystem::path(loaded->path).filename(), "youman feat. GUMI - Worst Regret (Sped Up & Cut Ver.) (Omekyu) [Tragedy].osu");
        }
    }
}

} // namespace
} // namespace lumo::commands
