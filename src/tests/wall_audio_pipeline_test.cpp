// The renderer's music on an engine over the null output: the start rule, the time scale of a
// tempo-changed copy, the replaced music's stop, the volumes and the gain map.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
namespace at = lumo::audio::testing;

// An engine over an unpaced null output whose mixed samples land in a recording, so a test can
// read the level at an exact frame. Destruction runs from the last member up: the pipeline, whose
// engine owns the output, goes before the recording it feeds.
struct Rig {
    Rig() {
        auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.sink = recording.sink(), .paced = false});
        // Taken before the move: the engine owns the output from then on, and mix() still needs to
        // drive it.
        output = out.get();
        pipeline.emplace(std::move(*audio::Engine::start(std::move(out))));
        at::write_test_wav(dir.path() / "music.wav", std::vector<float>(40 * audio::engine_rate * 2, 0.5f));
        // Silence, so whatever is heard after switching to this file is the tail of the replaced
        // music.
        at::write_test_wav(dir.path() / "quiet.wav", std::vector<float>(2 * audio::engine_rate * 2, 0.0f));
    }
    // Mixes `blocks` blocks once the stream's decoder has filled its ring.
    void mix(std::size_t blocks) {
        std::this_thread::sleep_for(100ms);
        output->advance(blocks);
    }
    // The left sample of an interleaved stereo frame, counted from the start of the recording and
    // not from the last mix(). The frame must have been mixed already.
    float level_at(std::size_t frame) const { return recording.samples()[frame * 2]; }

    lumo::testing::TempDir dir;
    at::Recording recording;
    audio::NullOutput* output = nullptr;
    std::optional<AudioPipeline> pipeline;
};

TEST(WallAudio, MapsVolumesToGains) {
    // The gain is 20·log10(volume) with a floor of -60 dB: 0.001 lands exactly on the floor,
    // 0.0011 just above it, and 0 needs the floor because its logarithm is not finite.
    const std::pair<double, double> cases[] = {{0.0, -60.0}, {0.001, -60.0}, {0.0011, -59.172}, {0.5, -6.0206}, {1.0, 0.0}};
    for (const auto& [volume, db] : cases) EXPECT_NEAR(gain_db(volume), db, 1e-3) << volume;
}

TEST(WallAudio, StartsTheMusicByTheQuarterSecondRuleAndTheTimeScale) {
    Rig rig;
    struct Case {
        float start_ms;
        double time_scale;
        double seconds;
    };
    // A start up to and including 250 ms plays from the beginning. Later ones are divided by the
    // time scale to give seconds in the file: 30000 ms / 1.5 = 20 s.
    for (const auto& c : {Case{200, 1.0, 0.0}, Case{250, 1.0, 0.0}, Case{300, 1.0, 0.3}, Case{30000, 1.5, 20.0}}) {
        ASSERT_TRUE(play_bgm(*rig.pipeline, rig.dir.path() / "music.wav", c.start_ms, 1.0f, c.time_scale, 0));
        EXPECT_NEAR(rig.pipeline->music()->position(), c.seconds, 1e-9) << c.start_ms;
    }
    // The seek uses the scale of the last play: 15000 ms / 1.5 = 10 s, and the one mixed block
    // adds 10 ms of file time.
    rig.pipeline->seek_music(15000);
    rig.mix(1);
    EXPECT_NEAR(rig.pipeline->music()->position(), 10.0 + 0.01, 1e-6);
}

TEST(WallAudio, StopsTheReplacedMusicIn120MsWhenTheNewFadesInElse10) {
    for (const double fade_ms : {0.0, 200.0}) {
        Rig rig;
        rig.pipeline->set_music_volume(1);
        rig.pipeline->set_master_volume(1);
        ASSERT_TRUE(play_bgm(*rig.pipeline, rig.dir.path() / "music.wav", 0, 1.0f, 1.0, 0));
        rig.mix(10);
        ASSERT_TRUE(play_bgm(*rig.pipeline, rig.dir.path() / "quiet.wav", 0, 1.0f, 1.0, fade_ms));
        rig.mix(20);
        // The first frame after the switch, as ten blocks came before it. At 44100 Hz the 120 ms
        // stop ends 5292 frames later and the 10 ms stop 441 frames later.
        const std::size_t from = 10 * audio::NullOutput::block_frames;
        EXPECT_NEAR(rig.level_at(from - 1), 0.5, 1e-3);
        if (fade_ms > 0) {
            EXPECT_NEAR(rig.level_at(from + 2646), 0.25, 5e-3);  // halfway through 120 ms
            EXPECT_GT(rig.level_at(from + 5200), 0.0f);
            EXPECT_EQ(rig.level_at(from + 5300), 0.0f);
        } else {
            EXPECT_NEAR(rig.level_at(from + 220), 0.25, 5e-3);
            EXPECT_EQ(rig.level_at(from + 450), 0.0f);
        }
    }
}

TEST(WallAudio, AppliesMusicTimesMasterVolumeAndKeepsVolumesWithoutMusic) {
    Rig rig;
    // Both volumes are clamped to 0..1, and are kept although no music is loaded yet.
    rig.pipeline->set_music_volume(1.7f);
    rig.pipeline->set_master_volume(-3.0f);
    EXPECT_EQ(rig.pipeline->music_volume, 1.0f);
    EXPECT_EQ(rig.pipeline->master_volume, 0.0f);
    rig.pipeline->set_master_volume(0.5f);
    ASSERT_TRUE(play_bgm(*rig.pipeline, rig.dir.path() / "music.wav", 0, 1.0f, 1.0, 0));
    rig.mix(2);
    // The file's 0.5 times music volume 1 times master volume 0.5.
    EXPECT_NEAR(rig.level_at(100), 0.25, 1e-3);
    rig.pipeline->set_music_volume(0.5f);
    rig.mix(2);
    // The change ramps linearly from 0.25 to 0.125 starting at frame 882, so its middle is 0.1875.
    EXPECT_NEAR(rig.level_at(2 * 441 + 220), 0.1875, 2e-3);  // halfway through the 10 ms change
    EXPECT_NEAR(rig.level_at(3 * 441), 0.125, 1e-3);
}

TEST(WallAudio, RefusesAnUndecodableFileAndLeavesTheOldMusicStopped) {
    Rig rig;
    std::ofstream(rig.dir.path() / "broken.ogg") << "no music here";
    // Music is playing first, so that has_music() turning false shows the failed play removed it.
    ASSERT_TRUE(play_bgm(*rig.pipeline, rig.dir.path() / "music.wav", 0, 1.0f, 1.0, 0));
    EXPECT_FALSE(play_bgm(*rig.pipeline, rig.dir.path() / "broken.ogg", 0, 1.0f, 1.0, 0));
    EXPECT_FALSE(rig.pipeline->has_music());
    rig.pipeline->pause_music(0);  // nothing to do, nothing breaks
    rig.pipeline->seek_music(1000);
}

} // namespace
} // namespace lumo::wall
