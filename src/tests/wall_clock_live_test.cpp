// The clock end to end: the built renderer in a preview window under Xvfb on a private sound
// server, its output recorded from the null sink's monitor. Every hitsound is heard once, at
// its time measured from a marker click in the music.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "platform/audio/tests/pulse_daemon.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace lumo::wall {
namespace {

// How late a hitsound may be heard. The sanitizer build mixes several times slower, so a block
// the mixer hands over late there is the build's, not the clock's.
#ifdef LUMO_SANITIZED
constexpr double late_bound_ms = 75.0;
#else
constexpr double late_bound_ms = 45.0;
#endif

using namespace std::chrono_literals;
using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;

constexpr double frames_per_ms = audio::engine_rate / 1000.0;

// Silence of `seconds` with 4-frame clicks at 0.8 at these milliseconds.
std::vector<float> clicks_at(double seconds, const std::vector<int>& ms) {
    std::vector<float> s(static_cast<std::size_t>(seconds * audio::engine_rate) * 2, 0.0f);
    for (int at : ms) {
        const auto f = static_cast<std::size_t>(at * frames_per_ms);
        for (std::size_t i = f; i < f + 4; ++i) s[i * 2] = s[i * 2 + 1] = 0.8f;
    }
    return s;
}

struct Recording {
    Recording(const PulseDaemon& daemon, const std::string& sink)
        : file(daemon.dir() / (sink + ".raw")),
          child({"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=44100", "--channels=2", "--raw",
                 "--latency-msec=20", file.string()},
                daemon.dir() / "parec.log") {
        // A null sink mixes in 2 s blocks until a low-latency stream asks for less.
        std::this_thread::sleep_for(2200ms);
    }
    std::vector<float> stop() {
        child.stop();
        return audio::testing::read_raw_floats(file);
    }
    std::filesystem::path file;
    audio::testing::Child child;
};

bool logged(const LumoRenderer& lumo, std::string_view what, std::chrono::milliseconds limit = 8s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (lumo.stderr_text().find(what) == std::string::npos) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(WallClockLive, EveryHitsoundIsHeardOnceAtItsTime) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_REQUIRE_PROGRAM("parec");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    // Markers in the music at 1 s and 7 s; the set's own hitnormal is one click (custom index 1).
    audio::testing::write_test_wav(set.path() / "audio.wav", clicks_at(8.0, {1000, 7000}));
    audio::testing::write_test_wav(set.path() / "normal-hitnormal.wav", clicks_at(0.1, {0}));
    std::vector<int> times;
    std::string objects;
    for (int i = 0; i < 16; ++i) {
        times.push_back(1500 + 300 * i);
        objects += "256,192," + std::to_string(times.back()) + ",1,0,0:0:0:0:\n";
    }
    std::ofstream(set.path() / "map.osu")
        << "osu file format v14\n[General]\nAudioFilename: audio.wav\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\n"
           "Version:v\nCreator:c\n[Difficulty]\nSliderMultiplier:1.4\n[TimingPoints]\n0,500,4,1,1,100,1,0\n"
           "[HitObjects]\n"
        << objects;

    // One run of the track, recorded; none when the renderer failed.
    const auto record_run = [&]() -> std::optional<std::vector<std::size_t>> {
        LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
        const auto refuse = [&](std::string_view what) {
            ADD_FAILURE() << what << "\n" << lumo.stderr_text();
            return std::nullopt;
        };
        if (!logged(lumo, "[audio] 音频管线就绪(设备已打开),换管")) return refuse("no output");
        for (const auto* line : {R"({"cmd":"set_fps","fps":60})", R"({"cmd":"set_master","v":1})",
                                 R"({"cmd":"set_volume","v":1})", R"({"cmd":"set_hits_volume","v":1})"}) {
            if (!lumo.write_line(line)) return refuse(line);
        }
        Recording recording(daemon, "a");
        if (!lumo.write_line(R"({"cmd":"load","path":")" + (set.path() / "map.osu").string() +
                             R"(","speed":1,"start":0,"loop_playback":false})")) {
            return refuse("load");
        }
        const auto loaded = lumo.read_until<Event::Loaded>(20s);
        if (!loaded || !loaded->has_audio) return refuse("no loaded with audio");
        if (!lumo.read_until<Event::Ended>(20s)) return refuse("no ended");
        std::this_thread::sleep_for(300ms);
        const auto heard = audio::testing::onsets(recording.stop(), 0.3f, 2000);
        lumo.close_stdin();
        EXPECT_EQ(lumo.wait_exit(10s), 0);
        return heard;
    };
    // A starved stream on a loaded machine puts a gap into the recording itself: everything after
    // it is heard late by the gap, so the music's two markers then lie further apart than 6 s. The
    // track is played up to three times for a faithful recording; failing that, the run with the
    // smallest gap is judged with its gap allowed on top of the bounds.
    std::vector<std::size_t> heard;
    double gap_ms = 0.0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto run = record_run();
        ASSERT_TRUE(run.has_value());
        if (run->size() != 18u) {
            if (heard.empty()) heard = std::move(*run);
            continue;
        }
        const double gap = std::abs((static_cast<double>(run->back()) - static_cast<double>(run->front())) / frames_per_ms - 6000.0);
        if (heard.size() != 18u || gap < gap_ms) {
            heard = std::move(*run);
            gap_ms = gap;
        }
        if (gap_ms <= 1.0) break;
    }

    // The first marker, the sixteen hitsounds, the second marker.
    ASSERT_EQ(heard.size(), 18u);
    const double marker = static_cast<double>(heard.front());
    EXPECT_LE(gap_ms, 25.0) << "every recording was torn";
    const double slack = gap_ms > 1.0 ? gap_ms : 0.0;
    std::string lateness;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double late_ms = (static_cast<double>(heard[i + 1]) - marker) / frames_per_ms - (times[i] - 1000);
        lateness += std::to_string(late_ms) + " ";
        EXPECT_GE(late_ms, -5.0) << times[i];
        EXPECT_LE(late_ms, late_bound_ms + slack) << times[i];
    }
    RecordProperty("late_ms", lateness);
}

} // namespace
} // namespace lumo::wall
