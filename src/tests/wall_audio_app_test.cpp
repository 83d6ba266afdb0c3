// The renderer's audio in the loop's state: builds started and taken over by sequence, device
// batches, the volume and device commands, and the tempo-changed music arriving.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "src/tests/wall_playback_support.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using DeviceKind = audio::DeviceEvent::Kind;
using testing::null_pipeline;

class FakeOpener final : public AudioOpener {
public:
    void open(std::optional<std::string> device, std::uint64_t seq, WallProxy) override { opens.push_back({device, seq}); }
    std::vector<std::pair<std::optional<std::string>, std::uint64_t>> opens;
};

struct AudioApp : testing::AppFixture {
    AudioApp() { app.platform.audio = &opener; }
    void opened(std::uint64_t seq, bool with_pipeline = true) {
        app.handle_event(WallUserEvent{AudioOpened{with_pipeline ? null_pipeline() : nullptr, seq}});
    }
    FakeOpener opener;
    testing::CapturingSink log;
};

TEST(WallAudioApp, StartsOneBuildPerDeviceAndTakesOnlyTheNewest) {
    AudioApp t;
    t.app.rebuild_audio();
    t.app.handle_command(Command::SetAudioDevice{"pulse:b"});
    t.app.handle_command(Command::SetAudioDevice{"pulse:b"});
    ASSERT_EQ(t.opener.opens.size(), 2u);
    EXPECT_EQ(t.opener.opens[0], (std::pair<std::optional<std::string>, std::uint64_t>{std::nullopt, 1}));
    EXPECT_EQ(t.opener.opens[1], (std::pair<std::optional<std::string>, std::uint64_t>{"pulse:b", 2}));
    EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] 重建音频管线(设备:<系统默认>)…"));
    EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] 切换输出设备:pulse:b"));

    t.opened(1);  // the first build answers late
    EXPECT_EQ(t.app.audio, nullptr);
    EXPECT_TRUE(t.app.audio_opening);
    EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] 丢弃过期的音频构建结果(seq 1)"));

    t.app.handle_command(Command::SetVolume{0.3f});
    t.app.handle_command(Command::SetMaster{7.0f});
    t.app.handle_command(Command::SetHitsVolume{-1.0f});
    t.opened(2);
    ASSERT_NE(t.app.audio, nullptr);
    EXPECT_FALSE(t.app.audio_opening);
    EXPECT_EQ(t.app.audio->music_volume, 0.3f);
    EXPECT_EQ(t.app.audio->master_volume, 1.0f);
    EXPECT_EQ(t.app.audio->hits_volume, 0.0f);
    EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] 音频管线就绪(设备已打开),换管"));

    t.app.handle_command(Command::SetVolume{0.8f});
    EXPECT_EQ(t.app.audio->music_volume, 0.8f);

    // A result for no build at all is stale too.
    t.opened(2);
    EXPECT_NE(t.app.audio, nullptr);
}

TEST(WallAudioApp, RebuildsOnTheBatchesThatConcernTheOutput) {
    AudioApp t;
    t.app.rebuild_audio();
    t.opened(1, false);  // silent
    EXPECT_TRUE(t.log.has(log::Level::Info, "[audio] 音频管线就绪(无可用设备,静音播放),换管"));
    t.app.handle_event(WallUserEvent{DeviceChange{{{DeviceKind::Added, "pulse:x"}}}});
    ASSERT_EQ(t.opener.opens.size(), 2u);
    t.opened(2);
    // Following the default: a new default rebuilds, a new sink does not.
    t.app.handle_event(WallUserEvent{DeviceChange{{{DeviceKind::Added, "pulse:y"}}}});
    EXPECT_EQ(t.opener.opens.size(), 2u);
    t.app.handle_event(
        WallUserEvent{DeviceChange{{{DeviceKind::DefaultChanged, "pulse:y"}, {DeviceKind::DefaultChanged, "pulse:y"}}}});
    EXPECT_EQ(t.opener.opens.size(), 3u);
}

// A renderer's first load waits for its output's first open, until the open answers or its
// first attempt is refused: without a sound server the track starts silent at once, and the
// output joins it when a later attempt opens one.
TEST(WallAudioApp, AFirstLoadWaitsForTheOpenUntilItsFirstAttemptIsRefused) {
    for (const bool refused : {false, true}) {
        AudioApp t;
        t.app.render_mode = 4;
        testing::ScratchDir dir;
        const auto map = dir.write("set/map.osu", testing::circles_map({{256, 1000}}));
        audio::testing::write_test_wav(dir.path / "set/audio.wav", std::vector<float>(4 * audio::engine_rate * 2, 0.1f));
        t.app.rebuild_audio();
        if (refused) t.queue->post(AudioOpenRefused{1});
        t.queue->post(AudioOpened{null_pipeline(), 1});
        LoadCommand load;
        load.path = map.string();
        t.app.handle_command(Command{load});

        const Event::Loaded* loaded = nullptr;
        const auto events = t.events.events();
        for (const auto& event : events) loaded = loaded ? loaded : event.get_if<Event::Loaded>();
        ASSERT_NE(loaded, nullptr) << refused;
        EXPECT_EQ(loaded->has_audio, !refused);
        EXPECT_EQ(t.log.has(log::Level::Info, "[audio] 音频输出仍在打开,先无声加载"), refused);
        // The open that answers after the load is taken over by the loop and plays the track.
        auto queued = t.queue->take_all();
        ASSERT_EQ(queued.size(), refused ? 1u : 0u);
        for (auto& event : queued) t.app.handle_event(std::move(event));
        ASSERT_NE(t.app.audio, nullptr) << refused;
        EXPECT_TRUE(t.app.audio->has_music()) << refused;
    }

    // Loads while the refused build tries again go on at once, without taking its answer.
    AudioApp t;
    t.app.render_mode = 4;
    testing::ScratchDir dir;
    const auto map = dir.write("set/map.osu", testing::circles_map({{256, 1000}}));
    t.app.rebuild_audio();
    t.app.handle_event(WallUserEvent{AudioOpenRefused{1}});
    t.queue->post(AudioOpened{null_pipeline(), 1});
    LoadCommand load;
    load.path = map.string();
    t.app.handle_command(Command{load});
    EXPECT_EQ(t.app.audio, nullptr);
    EXPECT_EQ(t.queue->take_all().size(), 1u);
}

TEST(WallAudioApp, PlaysTheTempoChangedCopyOrFallsBackToTheRate) {
    AudioApp t;
    lumo::testing::TempDir dir;
    audio::testing::write_test_wav(dir.path() / "music.wav", std::vector<float>(40 * audio::engine_rate * 2, 0.1f));
    audio::testing::write_test_wav(dir.path() / "lumo-bgm-1-1.wav", std::vector<float>(30 * audio::engine_rate * 2, 0.1f));
    audio::testing::write_test_wav(dir.path() / "lumo-bgm-1-2.wav", std::vector<float>(30 * audio::engine_rate * 2, 0.1f));
    t.app.rebuild_audio();
    t.opened(1);
    t.app.music = dir.path() / "music.wav";
    t.app.clock_ms = 30000;
    t.app.tempo_pending = true;
    t.app.playing = false;

    t.app.handle_command(Command::AudioReady{1.5f, dir.path() / "lumo-bgm-1-1.wav", 0.0});
    EXPECT_FALSE(t.app.tempo_pending);
    EXPECT_EQ(t.app.tempo_file, dir.path() / "lumo-bgm-1-1.wav");
    ASSERT_TRUE(t.app.audio->has_music());
    EXPECT_NEAR(t.app.audio->music()->position(), 20.0, 1e-9);
    EXPECT_EQ(t.app.audio->music_time_scale, 1.5);

    // A newer copy replaces the old one, whose file goes.
    t.app.handle_command(Command::AudioReady{1.5f, dir.path() / "lumo-bgm-1-2.wav", 0.0});
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "lumo-bgm-1-1.wav"));
    EXPECT_EQ(t.app.tempo_file, dir.path() / "lumo-bgm-1-2.wav");

    // A failed render: the music itself at the clock, time scale 1.
    t.app.tempo_pending = true;
    t.app.handle_command(Command::AudioReady{1.5f, std::nullopt, 0.0});
    EXPECT_TRUE(t.log.has(log::Level::Warn, "tempo 预处理失败,回退变调播放"));
    EXPECT_FALSE(t.app.tempo_pending);
    EXPECT_NEAR(t.app.audio->music()->position(), 30.0, 1e-9);
    EXPECT_EQ(t.app.audio->music_time_scale, 1.0);
}

} // namespace
} // namespace lumo::wall
