// The audio workers' rules: the open's tries and pauses, which device batches rebuild the
// output, and the tempo worker's results.

#include "platform/audio/null_output.hpp"
#include "platform/audio/tests/audio_fixtures.hpp"
#include "src/wall/audio_open.hpp"
#include "src/wall/device_change.hpp"
#include "src/wall/tempo_worker.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace lumo::wall {
namespace {

using DeviceKind = audio::DeviceEvent::Kind;

// A pipeline over an unpaced null output, as a successful open gives it.
AudioPipeline null_output_pipeline() {
    auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
    return AudioPipeline(std::move(*audio::Engine::start(std::move(out))));
}

// A device that is not found costs an attempt just like an open that fails. The device is looked
// up again before every attempt, and no pause follows the last one.
TEST(WallAudioOpen, TriesFourTimesWithGrowingPauses) {
    struct Case {
        int fails;            // opens that fail before one succeeds
        // When false, the lookup gives nothing and the open step is not reached.
        bool device_found;
        bool opened;
        std::vector<long> pauses;
        std::vector<std::optional<std::string>> asked;
        int refusals;  // reports of a failed first attempt
    };
    // With two failures the third attempt succeeds after pauses of 200 and 400 ms. Nine is more
    // than the four attempts can use up, so that build gives up after the 600 ms pause and a
    // fourth try.
    const Case cases[] = {
        {0, true, true, {}, {"pulse:b"}, 0},
        {2, true, true, {200, 400}, {"pulse:b", "pulse:b", "pulse:b"}, 1},
        {9, true, false, {200, 400, 600}, {"pulse:b", "pulse:b", "pulse:b", "pulse:b"}, 1},
        {0, false, false, {200, 400, 600}, {"pulse:b", "pulse:b", "pulse:b", "pulse:b"}, 1},
    };
    for (const auto& c : cases) {
        int opens = 0;
        std::vector<long> pauses;
        std::vector<std::optional<std::string>> asked;
        AudioOpenSteps steps;
        steps.find = [&](const std::optional<std::string>& id) -> std::optional<audio::OutputDevice> {
            asked.push_back(id);
            if (!c.device_found) return std::nullopt;
            return audio::OutputDevice{"b", "pulse:b"};
        };
        steps.open = [&](const audio::OutputDevice&) -> std::optional<AudioPipeline> {
            // The counter is compared before it is raised: with fails = 2, calls 0 and 1 fail and
            // the third opens.
            if (opens++ < c.fails) return std::nullopt;
            return null_output_pipeline();
        };
        // Pauses are recorded instead of slept, which keeps the test fast and lets it compare the
        // exact lengths.
        steps.sleep = [&](std::chrono::milliseconds ms) { pauses.push_back(static_cast<long>(ms.count())); };
        int refusals = 0;
        // The report must come before the first pause, since a load waiting for the output goes on
        // without it from then. Later failures are not reported again.
        steps.first_refused = [&] {
            EXPECT_TRUE(pauses.empty()) << "reported before the first pause";
            ++refusals;
        };
        EXPECT_EQ(open_audio("pulse:b", steps).has_value(), c.opened) << c.fails;
        EXPECT_EQ(refusals, c.refusals) << c.fails;
        EXPECT_EQ(pauses, c.pauses) << c.fails;
        EXPECT_EQ(asked, c.asked) << c.fails;
    }
}

// With no device configured the output follows the default, so default changes count. With one
// configured, only events that name that device do.
TEST(WallAudioDevices, RebuildsOnlyForTheDeviceInUse) {
    const std::vector<audio::DeviceEvent> default_change{{DeviceKind::DefaultChanged, "pulse:b"},
                                                         {DeviceKind::DefaultChanged, "pulse:b"}};
    const std::vector<audio::DeviceEvent> b_gone{{DeviceKind::Removed, "pulse:b"}};
    // One matching event is enough: the default change beside it does not matter to a configured
    // device.
    const std::vector<audio::DeviceEvent> b_back{{DeviceKind::Added, "pulse:b"}, {DeviceKind::DefaultChanged, "pulse:a"}};
    const std::vector<audio::DeviceEvent> other{{DeviceKind::Added, "pulse:c"}, {DeviceKind::Removed, "pulse:d"}};
    // The default going away altogether is still a change for an output that follows it.
    const std::vector<audio::DeviceEvent> no_default{{DeviceKind::DefaultChanged, std::nullopt}};
    struct Case {
        const std::vector<audio::DeviceEvent>* batch;
        // Empty means the output follows the system default.
        std::optional<std::string> device;
        bool has_pipeline;
        bool opening;
        bool rebuilds;
    };
    // Ids are compared with case, so "pulse:B" is not touched by "pulse:b" going. Without a
    // pipeline even an unrelated batch is a reason to try again, unless a build is already under
    // way, as in the last row.
    const Case cases[] = {
        {&default_change, std::nullopt, true, false, true},  {&no_default, std::nullopt, true, false, true},
        {&other, std::nullopt, true, false, false},          {&default_change, "pulse:b", true, false, false},
        {&b_gone, "pulse:b", true, false, true},             {&b_back, "pulse:b", true, false, true},
        {&other, "pulse:b", true, false, false},             {&b_gone, "pulse:B", true, false, false},
        {&other, std::nullopt, false, false, true},          {&other, "pulse:b", false, false, true},
        {&default_change, std::nullopt, false, true, false},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(device_batch_rebuilds(*c.batch, c.device, c.has_pipeline, c.opening), c.rebuilds) << i;
    }
}

// Runs the tempo worker directly on the test's thread, so its results are in `posted` when the
// call returns.
struct TempoRig {
    TempoRig() {
        audio::testing::write_test_wav(dir.path() / "music.wav", audio::testing::sine(440, 3.0));
        // Text under an audio name, to make decoding fail. The temporary stream closes at the end
        // of the statement, so the file is complete before a worker reads it.
        std::ofstream(dir.path() / "noise.mp3") << "no music";
    }
    // `n` is both the last number in the output's file name and the generation the job belongs to.
    // The job counts as current while the shared counter still equals `n`, so a test sets the
    // counter before running a job it expects an answer from.
    TempoJob job(const std::string& music, std::uint64_t n) {
        return TempoJob{dir.path() / music, tempo_file_path(dir.path(), 4242, n), 1.5f, 250.0, generation, n};
    }
    lumo::testing::TempDir dir;
    // Shared with the jobs, so a store here is seen by a job made earlier. It starts at 1 to match
    // the first job.
    std::shared_ptr<std::atomic<std::uint64_t>> generation = std::make_shared<std::atomic<std::uint64_t>>(1);
    std::vector<Command> posted;
    // Captures `this`, so a copied rig would still post into the original's list.
    std::function<void(Command)> post = [this](Command c) { posted.push_back(std::move(c)); };
};

TEST(WallTempoWorker, PostsTheFileOrTheFailureAndNothingWhenStale) {
    TempoRig rig;
    tempo_worker(rig.job("music.wav", 1), rig.post);
    ASSERT_EQ(rig.posted.size(), 1u);
    const auto* ready = rig.posted[0].get_if<Command::AudioReady>();
    ASSERT_NE(ready, nullptr);
    // The speed and fade come back unchanged with the path, so the receiver need not remember what
    // it asked for.
    EXPECT_EQ(ready->path, rig.dir.path() / "lumo-bgm-4242-1.wav");
    EXPECT_EQ(ready->speed, 1.5f);
    EXPECT_EQ(ready->fade_ms, 250.0);
    EXPECT_TRUE(std::filesystem::exists(*ready->path));

    // Undecodable music: audio_ready without a file, and none left.
    rig.generation->store(2);
    // A failure is still posted, because the receiver is waiting for an answer before it falls
    // back to the original music.
    tempo_worker(rig.job("noise.mp3", 2), rig.post);
    ASSERT_EQ(rig.posted.size(), 2u);
    EXPECT_EQ(rig.posted[1].get_if<Command::AudioReady>()->path, std::nullopt);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "lumo-bgm-4242-2.wav"));

    // A name that is taken fails (the music then plays pitch-shifted) and is left alone.
    rig.generation->store(3);
    std::ofstream(rig.dir.path() / "lumo-bgm-4242-3.wav") << "another renderer's";
    tempo_worker(rig.job("music.wav", 3), rig.post);
    ASSERT_EQ(rig.posted.size(), 3u);
    EXPECT_EQ(rig.posted[2].get_if<Command::AudioReady>()->path, std::nullopt);
    EXPECT_EQ(lumo::testing::read_file(rig.dir.path() / "lumo-bgm-4242-3.wav"), "another renderer's");

    // Stale: a newer render (or a load, or quit) took the counter on.
    rig.generation->store(9);
    // Job 4 against counter 9: even with music that decodes, nothing is posted and no file stays
    // behind, as nobody would take it over or delete it.
    tempo_worker(rig.job("music.wav", 4), rig.post);
    EXPECT_EQ(rig.posted.size(), 3u);
    EXPECT_FALSE(std::filesystem::exists(rig.dir.path() / "lumo-bgm-4242-4.wav"));
}

} // namespace
} // namespace lumo::wall
