// The end of a track: the playlist advances and the next entry is played before the page hears
// of the `ended`; the records of each way it can go; a renderer that died and the tray's steps.

#include "src/ctl/playlist_steps.hpp"
#include "src/ctl/play_track.hpp"
#include "src/ctl/event_pump.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/renderer_process.hpp"
#include "src/ctl/track_end.hpp"
#include "src/ctl/track_ref.hpp"
#include "platform/sys/log.hpp"
#include "src/tests/ctl_play_support.hpp"

#include <gtest/gtest.h>

#include <signal.h>

namespace lumo::ctl {
namespace {

using namespace std::chrono_literals;
using test::PlayWorld;
using test::RecordedApp;

// The controller's records, from whichever thread writes them.
class CtlLog final : public lumo::log::Sink {
public:
    struct Record {
        lumo::log::Level level;
        std::string message;
        bool operator==(const Record&) const = default;
    };
    CtlLog() { lumo::log::set_sink(this); }
    ~CtlLog() override { lumo::log::set_sink(nullptr); }
    bool enabled(lumo::log::Level, std::string_view target) const override { return target == "lumo::ctl"; }
    void write(lumo::log::Level level, std::string_view, std::string_view message) override {
        std::lock_guard lock(mutex_);
        records_.push_back({level, std::string(message)});
    }
    std::vector<Record> records() {
        std::lock_guard lock(mutex_);
        return records_;
    }

private:
    std::mutex mutex_;
    std::vector<Record> records_;
};

constexpr std::string_view ended_line = R"({"event":"ended"})";

class CtlTrackEnd : public ::testing::Test {
protected:
    void SetUp() override {
        LUMO_REQUIRE_OSU_DATA();
        world = std::make_unique<PlayWorld>();
        RecordedApp probe;
        const auto library = load_library(*probe.app, "lazer", false).value();
        for (std::size_t i = 0; i < 3; ++i) sets.push_back(library->sets.at(i).id);
    }
    void fill_playlist(App& app, PlayMode mode, std::uint64_t pos) {
        std::vector<SavedTrack> saved;
        for (const auto& id : sets) saved.push_back({id, std::nullopt, 0, id, "", 0.0});
        std::lock_guard lock(app.state().playlist_lock);
        app.state().playlist.restore(saved, mode, pos);
    }
    static std::vector<std::string> loads_in(const std::vector<std::string>& lines) {
        std::vector<std::string> out;
        for (const auto& line : lines) {
            if (line.starts_with(R"({"cmd":"load")")) out.push_back(line);
        }
        return out;
    }
    static std::string set_of_track(const std::string& payload) {
        const auto at = payload.find("\"setId\":\"") + 9;
        return payload.substr(at, payload.find('"', at) - at);
    }

    std::unique_ptr<PlayWorld> world;
    std::vector<std::string> sets;
};

TEST_F(CtlTrackEnd, TheNextEntryIsPlayedBeforeThePageHearsOfTheEnd) {
    LUMO_REQUIRE_FAKE();
    CtlLog log;
    test::FakeApp fake;
    fill_playlist(*fake.app, PlayMode::list_order, 2);
    ASSERT_TRUE(play_track(*fake.app, test::track_of(sets[2]), 0.0f).has_value());
    ASSERT_TRUE(fake.wait_received(22));

    ASSERT_TRUE(fake.direct("line " + std::string(ended_line)));
    ASSERT_TRUE(fake.host->wait_for(ended_line));
    ASSERT_TRUE(fake.wait_received(23));

    // The first entry, wrapped to.
    const auto loads = loads_in(fake.received());
    ASSERT_EQ(loads.size(), 2u);
    const auto emitted = fake.host->emitted();
    std::vector<std::string> order;
    for (const auto& e : emitted) {
        if (e.event == "wall://track") order.push_back("track " + set_of_track(e.payload));
        if (e.event == "wall://event" && e.payload == ended_line) order.push_back("ended");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"track " + sets[2], "track " + sets[0], "ended"}));
    EXPECT_EQ(log.records(), (std::vector<CtlLog::Record>{{lumo::log::Level::Info, "[playlist] 曲终,切到下一首 set=" + sets[0]}}));
    EXPECT_FALSE(fake.app->state().track_ended) << "the next track followed";
    EXPECT_EQ(world->saved_settings().playlist_pos, 0u);
    std::lock_guard lock(fake.app->state().playlist_lock);
    EXPECT_EQ(fake.app->state().playlist.current()->set_id, sets[0]);
}

TEST_F(CtlTrackEnd, EachWayOfNotAdvancingHasItsRecord) {
    const struct {
        std::string name;
        PlayMode mode;
        bool playlist_track;
        bool empty;
        CtlLog::Record record;
    } cases[] = {
        {"not a playlist track", PlayMode::list_order, false, false,
         {lumo::log::Level::Info, "[playlist] 曲终,但当前不是播放列表曲目,不自动切歌"}},
        {"single loop", PlayMode::single_loop, true, false, {lumo::log::Level::Info, "[playlist] 曲终,没有下一首(单曲循环或列表为空)"}},
        {"an empty playlist", PlayMode::list_order, true, true, {lumo::log::Level::Info, "[playlist] 曲终,没有下一首(单曲循环或列表为空)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CtlLog log;
        RecordedApp app;
        if (!c.empty) fill_playlist(*app.app, c.mode, 1);
        app.app->state().playlist_track = c.playlist_track;
        EXPECT_FALSE(on_track_ended(*app.app));
        EXPECT_EQ(log.records(), std::vector<CtlLog::Record>{c.record});
        EXPECT_TRUE(app.sent().empty());
        EXPECT_TRUE(app.host->emitted().empty());
    }

    // The next entry cannot be played: only the record tells.
    CtlLog log;
    RecordedApp app;
    {
        std::lock_guard lock(app.app->state().playlist_lock);
        app.app->state().playlist.restore(std::vector<SavedTrack>{{sets[0], std::nullopt, 0, "", "", 0.0},
                                                                  {"gone", std::nullopt, 0, "", "", 0.0}},
                                          PlayMode::list_order, 0);
    }
    app.app->state().playlist_track = true;
    EXPECT_FALSE(on_track_ended(*app.app)) << "nothing plays after it";
    EXPECT_EQ(log.records(), (std::vector<CtlLog::Record>{
                                 {lumo::log::Level::Info, "[playlist] 曲终,切到下一首 set=gone"},
                                 {lumo::log::Level::Warn, "[playlist] 下一首加载失败: 谱面集不在曲库中(曲库可能已更新,请刷新)"}}));
    EXPECT_TRUE(app.sent().empty());
    // The library it loaded lacks the entry's set, which leaves the play order but stays listed.
    EXPECT_EQ(world->saved_settings().playlist.size(), 2u);
}

// An end that nothing followed is kept for the play button until the track plays again.
TEST_F(CtlTrackEnd, AnEndWithNothingAfterItLastsUntilTheTrackPlaysAgain) {
    const auto line_of = [](const Event& event) {
        std::string line;
        (void)event.serialize(line);
        return line;
    };
    Event::Status at_end;
    at_end.t_ms = at_end.duration_ms = 60000.0f;
    Event::Status again = at_end;
    again.t_ms = 0.0f;
    again.playing = true;
    RecordedApp app;
    const struct {
        std::string line;
        bool ended;
    } steps[] = {
        {std::string(ended_line), true},
        {line_of(Event(at_end)), true},
        {line_of(Event(again)), false},
        {std::string(ended_line), true},
        {line_of(Event(Event::Loaded{"/x.osu", std::nullopt, 1.0f, true, true, 0})), false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.line);
        handle_event_line(*app.app, step.line);
        EXPECT_EQ(app.app->state().track_ended.load(), step.ended);
    }
}

TEST_F(CtlTrackEnd, AfterTheRendererIsKilledTheTraysNextStartsANewOne) {
    LUMO_REQUIRE_FAKE();
    test::FakeApp fake;
    fill_playlist(*fake.app, PlayMode::list_order, 0);
    ASSERT_TRUE(play_track(*fake.app, test::track_of(sets[0]), 0.0f).has_value());
    ASSERT_TRUE(fake.wait_received(22));
    const pid_t first = fake.pid_now();
    ASSERT_EQ(::kill(first, SIGKILL), 0);
    ASSERT_TRUE(fake.host->wait_for(test::exited_line));

    ASSERT_TRUE(next_track(*fake.app).has_value());
    ASSERT_NE(fake.wait_new_pid(first), 0);
    ASSERT_TRUE(fake.wait_received(44));
    const auto received = fake.received();
    // The new renderer: the setting lines, then the next entry's load.
    const std::vector<std::string> second(received.begin() + 22, received.end());
    ASSERT_EQ(second.size(), 22u);
    EXPECT_EQ(loads_in(second).size(), 1u);
    EXPECT_TRUE(second.back().starts_with(R"({"cmd":"load")"));
    const auto tracks = fake.host->emitted();
    EXPECT_EQ(set_of_track(std::ranges::find_if(tracks.rbegin(), tracks.rend(), [](const auto& e) {
                               return e.event == "wall://track";
                           })->payload),
              sets[1]);
}

TEST_F(CtlTrackEnd, TheTraysStepsGoRoundInEveryMode) {
    const struct {
        std::string name;
        PlayMode mode;
        std::uint64_t pos;
        bool forward;
        std::size_t played;
    } cases[] = {
        {"next on the last entry in single loop", PlayMode::single_loop, 2, true, 0},
        {"next in list order", PlayMode::list_order, 0, true, 1},
        {"previous on the first entry", PlayMode::list_order, 0, false, 2},
        {"previous in single loop", PlayMode::single_loop, 2, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordedApp app;
        fill_playlist(*app.app, c.mode, c.pos);
        ASSERT_TRUE((c.forward ? next_track(*app.app) : prev_track(*app.app)).has_value());
        const auto tracks = app.emitted("wall://track");
        ASSERT_EQ(tracks.size(), 1u);
        EXPECT_EQ(set_of_track(tracks[0]), sets[c.played]);
        EXPECT_EQ(world->saved_settings().playlist_pos, c.played);
    }

    // Nothing to step through: nothing played, and no failure.
    RecordedApp empty;
    EXPECT_TRUE(next_track(*empty.app).has_value());
    EXPECT_TRUE(prev_track(*empty.app).has_value());
    EXPECT_TRUE(empty.sent().empty());
}

} // namespace
} // namespace lumo::ctl
