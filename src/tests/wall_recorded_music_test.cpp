// The music end to end, recorded from private sinks: the built renderer in a preview window
// under Xvfb plays a set with clicks at 1, 12 and 19 s. The clicks keep their spacing from any
// start and at another speed with the pitch kept; the music moves to another sink at the
// clock; without a sound server the track plays silently and its music joins at the clock
// once a server starts.

#include "src/tests/wall_recorded_support.hpp"
#include "tools/testing/xvfb.hpp"

#include <fstream>
#include <iterator>

namespace lumo::wall::recorded {
namespace {

using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;

// Clicks at 1, 12 and 19 s of 20 s of silence, and one hitsound at 15 s: heard after the 12 s
// click, it shows the clock and the music at one position. The markers are `marker_frames` long.
struct ClickSet {
    explicit ClickSet(std::size_t marker_frames = 4) {
        audio::testing::write_test_wav(set.path() / "audio.wav",
                                       clicks_at(20.0, {1000, 12000, 19000}, marker_level, 0.0f, marker_frames));
        audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}, hit_level));
        write_map(map(), circle_at(15000));
    }
    std::filesystem::path map() const { return set.path() / "map.osu"; }
    lumo::testing::TempDir set;
};

LumoRenderer started(const std::string& display) {
    return LumoRenderer({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", display}}));
}

// Two markers, 12 and 19 s, 7000 ms apart, and the 15 s hitsound −5..+45 ms after its time
// from the first: the music heard from where the clock is.
Problems music_at_the_clock(const std::vector<float>& heard) {
    Problems problems;
    const auto onsets = onsets_of(heard);
    const auto markers = markers_of(onsets);
    const auto hits = hits_of(onsets);
    problems.check(markers.size() == 2 && hits.size() == 1, "the 12 and 19 s markers and one hitsound");
    if (!problems.none()) return problems;
    problems.near(ms_between(markers[0], markers[1]), 7000.0, 2.0, "marker spacing");
    problems.between(ms_between(markers[0], hits[0]) + 12000.0 - 15000.0, -5.0, 45.0, "the hitsound's lateness");
    return problems;
}

TEST(WallRecordedMusic, ClicksKeepTheirSpacingFromAnyStartAndAtSpeed) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    // A time stretch keeps overlapping windows of the input and drops the rest, so a click of a
    // few frames can vanish or come out faint: the markers here are 100 ms bursts, classed by
    // their peak over their first 10 ms, where the stretch's cross-fade has passed.
    constexpr std::size_t burst_frames = 4410;
    constexpr std::size_t burst_peak_frames = 441;
    const ClickSet set(burst_frames);
    struct Case {
        double start, speed;
        std::vector<double> gaps_ms;
        double within_ms;
    };
    const Case cases[] = {
        {0, 1.0, {11000, 7000}, 2},
        {10000, 1.0, {7000}, 2},
        // A tempo render with the pitch kept: the file's 11 and 7 s pass in 1/1.5 of the time.
        {0, 1.5, {11000 / 1.5, 7000 / 1.5}, 10},
    };
    for (const auto& c : cases) {
        const std::string what = "start " + std::to_string(c.start) + " speed " + std::to_string(c.speed);
        Problems problems;
        std::string heard_text;
        for (int attempt = 0; attempt < 3; ++attempt) {
            auto lumo = started(x.display());
            ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) << lumo.stderr_text();
            ASSERT_TRUE(full_volume_at_60(lumo));
            Recording recording(daemon, "a");
            ASSERT_TRUE(lumo.write_line(load_line(set.map(), c.start, c.speed)));
            const auto loaded = lumo.read_until<Event::Loaded>(20s);
            ASSERT_TRUE(loaded.has_value()) << what << "\n" << lumo.stderr_text();
            EXPECT_TRUE(loaded->has_audio) << what;
            ASSERT_TRUE(lumo.read_until<Event::Ended>(40s).has_value()) << what << "\n" << lumo.stderr_text();
            std::this_thread::sleep_for(300ms);
            const auto onsets = onsets_of(recording.stop(), burst_peak_frames);
            lumo.close_stdin();
            EXPECT_EQ(lumo.wait_exit(10s), 0);
            const auto markers = markers_of(onsets);
            heard_text = describe(onsets);
            problems = {};
            problems.check(markers.size() == c.gaps_ms.size() + 1, what + ": the markers after the start");
            for (std::size_t i = 0; problems.none() && i < c.gaps_ms.size(); ++i) {
                problems.near(ms_between(markers[i], markers[i + 1]), c.gaps_ms[i], c.within_ms, what + " gap " + std::to_string(i));
            }
            if (problems.none()) break;
        }
        problems.report(heard_text);
    }
}

TEST(WallRecordedMusic, MovesToAnotherSinkAtTheClock) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a", "b"});
    ASSERT_TRUE(daemon.ready());
    const ClickSet set;
    Problems problems;
    std::string heard_text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto lumo = started(x.display());
        ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) << lumo.stderr_text();
        ASSERT_TRUE(full_volume_at_60(lumo));
        Recording a(daemon, "a");
        Recording b(daemon, "b");
        ASSERT_TRUE(lumo.write_line(load_line(set.map())));
        ASSERT_TRUE(lumo.read_until<Event::Loaded>(20s).has_value()) << lumo.stderr_text();
        ASSERT_TRUE(status_from(lumo, 4000).has_value()) << lumo.stderr_text();
        ASSERT_TRUE(lumo.write_line(R"({"cmd":"set_audio_device","id":"pulse:b"})"));
        ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:b")) << lumo.stderr_text();
        ASSERT_TRUE(lumo.read_until<Event::Ended>(40s).has_value()) << lumo.stderr_text();
        std::this_thread::sleep_for(300ms);
        const auto on_a = onsets_of(a.stop());
        const auto on_b = b.stop();
        lumo.close_stdin();
        EXPECT_EQ(lumo.wait_exit(10s), 0);
        // The first sink heard the start only; the second the rest, from where the clock was.
        problems = music_at_the_clock(on_b);
        problems.check(on_a.size() == 1 && on_a[0].marker, "only the 1 s marker on the first sink: " + describe(on_a));
        heard_text = describe(onsets_of(on_b));
        if (problems.none()) break;
    }
    problems.report(heard_text);
}

// The frequency of the louder channel's tone over frames [from, to), from its rising zero
// crossings.
double tone_hz(const std::vector<float>& s, std::size_t from, std::size_t to) {
    std::size_t crossings = 0;
    std::size_t first = 0;
    std::size_t last = 0;
    for (std::size_t i = std::max<std::size_t>(from, 1); i < to && i * 2 < s.size(); ++i) {
        if (s[(i - 1) * 2] < 0.0f && s[i * 2] >= 0.0f) {
            if (crossings == 0) first = i;
            last = i;
            ++crossings;
        }
    }
    if (crossings < 2) return 0.0;
    return static_cast<double>(crossings - 1) * frames_per_ms * 1000.0 / static_cast<double>(last - first);
}

// A load written the moment the renderer starts, while its output is still opening: `loaded`
// says the track has sound, and at 1.5 times the speed with the pitch kept the 220 Hz tone is
// heard at 220 Hz, not at 330.
TEST(WallRecordedMusic, AFirstLoadRightAfterTheStartHasItsSoundAndItsPitch) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(12.0, {}, marker_level, 0.3f));
    write_map(set.path() / "map.osu", circle_at(1000) + circle_at(9000));
    Problems problems;
    for (int attempt = 0; attempt < 3; ++attempt) {
        Recording recording(daemon, "a");
        auto lumo = started(x.display());
        ASSERT_TRUE(lumo.write_line(load_line(set.path() / "map.osu", 0, 1.5)));
        ASSERT_TRUE(full_volume_at_60(lumo));
        const auto loaded = lumo.read_until<Event::Loaded>(20s);
        ASSERT_TRUE(loaded.has_value()) << lumo.stderr_text();
        EXPECT_TRUE(loaded->has_audio) << lumo.stderr_text();
        ASSERT_TRUE(status_from(lumo, 4500).has_value()) << lumo.stderr_text();
        const auto heard = recording.stop();
        lumo.close_stdin();
        EXPECT_EQ(lumo.wait_exit(10s), 0);
        // The last second heard, well inside the music.
        const std::size_t frames = heard.size() / 2;
        problems = {};
        problems.check(frames > frame_at(1500), "a recording of the music");
        if (problems.none()) problems.near(tone_hz(heard, frames - frame_at(1000), frames), 220.0, 6.0, "the tone heard");
        if (problems.none()) break;
    }
    problems.report("");
}

// Renderers started as the controller restarts one, on a set whose music peaks at 0.3 and whose
// dense hitsounds and storyboard sounds are faint: at any kept position, through the tempo copy,
// the first second of sound stays at the music's level with hitsounds one at a time over it.
TEST(WallRecordedMusic, ARestartBeginsAtTheMusicsLevel) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    constexpr float music_peak = 0.3f;
    constexpr float sound_peak = 0.04f;
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", audio::testing::sine(220, 30.0, music_peak));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", audio::testing::sine(880, 0.04, sound_peak));
    audio::testing::write_test_wav(set.path() / "sb.wav", audio::testing::sine(660, 0.04, sound_peak));
    std::string objects, events = "[Events]\n";
    for (int t = 500; t <= 29000; t += 60) objects += circle_at(t);
    for (int t = 530; t <= 29000; t += 500) events += "Sample," + std::to_string(t) + ",0,\"sb.wav\",100\n";
    write_map(set.path() / "map.osu", objects, "");
    // The storyboard's sounds go into the map's own Events section.
    {
        std::ifstream in(set.path() / "map.osu");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find("[TimingPoints]"), 0, events);
        std::ofstream(set.path() / "map.osu") << text;
    }
    struct Case {
        double start;
        double speed;
    };
    for (const Case& c : {Case{0, 1}, Case{8000, 1}, Case{16000, 1}, Case{12000, 1.5}}) {
        const std::string what = "from " + std::to_string(c.start) + " at " + std::to_string(c.speed);
        Problems problems;
        float peak = 0;
        for (int attempt = 0; attempt < 3; ++attempt) {
            Recording recording(daemon, "a");
            auto lumo = started(x.display());
            ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) << lumo.stderr_text();
            ASSERT_TRUE(full_volume_at_60(lumo));
            ASSERT_TRUE(lumo.write_line(load_line(set.path() / "map.osu", c.start, c.speed)));
            const auto loaded = lumo.read_until<Event::Loaded>(20s);
            ASSERT_TRUE(loaded.has_value()) << lumo.stderr_text();
            ASSERT_TRUE(status_from(lumo, static_cast<float>(c.start + 2500 * c.speed)).has_value()) << lumo.stderr_text();
            const auto heard = recording.stop();
            lumo.close_stdin();
            EXPECT_EQ(lumo.wait_exit(10s), 0);
            peak = peak_between(heard, 0, heard.size() / 2);
            problems = {};
            problems.check(rms_between(heard, heard.size() / 2 - frame_at(500), heard.size() / 2) > 0.15, what + ": the music heard");
            problems.check(peak <= music_peak + 2 * sound_peak + 0.02f, what + ": peak " + std::to_string(peak));
            if (problems.none()) break;
        }
        problems.report(what);
        RecordProperty("peak_" + std::to_string(static_cast<int>(c.start)), std::to_string(peak));
    }
}

TEST(WallRecordedMusic, WithoutAServerTheTrackPlaysAndTheMusicJoinsAtTheClock) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    const ClickSet set;
    Problems problems;
    std::string heard_text;
    for (int attempt = 0; attempt < 3; ++attempt) {
        // PULSE_SERVER names the daemon's socket, with nothing listening on it yet.
        daemon.stop();
        auto lumo = started(x.display());
        ASSERT_TRUE(full_volume_at_60(lumo));
        ASSERT_TRUE(lumo.write_line(load_line(set.map())));
        ASSERT_TRUE(lumo.read_until<Event::Loaded>(20s).has_value()) << lumo.stderr_text();
        // The clock runs on with no output at all.
        ASSERT_TRUE(status_from(lumo, 1000).has_value()) << lumo.stderr_text();
        EXPECT_EQ(count_of(lumo.stderr_text(), "[audio] 音频管线就绪(设备已打开),换管"), 0u);

        ASSERT_TRUE(daemon.start());
        const auto started_at = std::chrono::steady_clock::now();
        ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管", 1, 6s)) << lumo.stderr_text();
        EXPECT_LT(std::chrono::steady_clock::now() - started_at, 4s);
        // Recorded from well before the 12 s click.
        Recording recording(daemon, "a");
        ASSERT_TRUE(lumo.read_until<Event::Ended>(40s).has_value()) << lumo.stderr_text();
        std::this_thread::sleep_for(300ms);
        const auto heard = recording.stop();
        lumo.close_stdin();
        EXPECT_EQ(lumo.wait_exit(10s), 0);
        problems = music_at_the_clock(heard);
        heard_text = describe(onsets_of(heard));
        if (problems.none()) break;
    }
    problems.report(heard_text);
}

} // namespace
} // namespace lumo::wall::recorded
