// The renderer process on a private sound server: it opens the default sink, follows a new
// default about 700 ms later with one rebuild, moves off a configured sink that goes and back
// when it returns, and comes back after the server restarts.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "platform/audio/tests/pulse_daemon.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/xvfb.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using audio::testing::PulseDaemon;
using lumo::testing::LumoRenderer;

std::size_t count(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Waits until `what` has been logged `n` times.
bool logged(const LumoRenderer& lumo, std::string_view what, std::size_t n, std::chrono::milliseconds limit = 6s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count(lumo.stderr_text(), what) < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The sink index our stream plays on, from `pactl list sink-inputs`.
std::string stream_sinks(const PulseDaemon& daemon) {
    const auto listing = daemon.pactl({"list", "short", "sink-inputs"}).value_or("");
    std::string sinks;
    for (std::size_t at = 0; at < listing.size();) {
        const auto end = listing.find('\n', at);
        const std::string line = listing.substr(at, end - at);
        const auto tab = line.find('\t');
        if (tab != std::string::npos) sinks += line.substr(tab + 1, line.find('\t', tab + 1) - tab - 1) + ";";
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return sinks;
}

TEST(WallAudioLive, FollowsTheDevicesAndTheServer) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"alpha", "beta"});
    ASSERT_TRUE(daemon.ready());
    LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:alpha", 1)) << lumo.stderr_text();
    ASSERT_TRUE(logged(lumo, "[audio] 设备事件监听已启动 (PulseAudio subscribe)", 1));
    EXPECT_EQ(stream_sinks(daemon), "0;");

    // A new default while following it: one rebuild, about 700 ms later, onto it.
    const auto changed = std::chrono::steady_clock::now();
    ASSERT_TRUE(daemon.pactl({"set-default-sink", "beta"}));
    ASSERT_TRUE(logged(lumo, "[audio] 设备事件:默认输出设备变化,跟随切换", 1));
    EXPECT_GE(std::chrono::steady_clock::now() - changed, 650ms);
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:beta", 1));
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(count(lumo.stderr_text(), "[audio] 重建音频管线"), 2u);
    EXPECT_EQ(stream_sinks(daemon), "1;");

    // A configured sink that goes: onto the default; back when it returns.
    const auto module = daemon.pactl({"load-module", "module-null-sink", "sink_name=gamma"});
    ASSERT_TRUE(module);
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"set_audio_device","id":"pulse:gamma"})"));
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:gamma", 1));
    ASSERT_TRUE(daemon.pactl({"unload-module", std::to_string(std::stoi(*module))}));
    ASSERT_TRUE(logged(lumo, "[audio] 设备事件:指定设备状态变化,重建(失效回退默认/恢复切回)", 1));
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:beta", 2));
    ASSERT_TRUE(daemon.pactl({"load-module", "module-null-sink", "sink_name=gamma"}));
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:gamma", 2));

    // The server restarts: the watcher reconnects and the output comes back within about 3 s.
    daemon.stop();
    ASSERT_TRUE(daemon.start());
    const auto restarted = std::chrono::steady_clock::now();
    ASSERT_TRUE(logged(lumo, "[audio] 设备事件监听已启动 (PulseAudio subscribe)", 2, 5s));
    // The restarted server has no gamma: the configured device falls back to its default.
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:alpha", 2, 5s));
    EXPECT_LT(std::chrono::steady_clock::now() - restarted, 3500ms);
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(stream_sinks(daemon), "0;");

    ASSERT_TRUE(lumo.write_line(R"({"cmd":"quit"})"));
    EXPECT_EQ(lumo.wait_exit(5s), 0);
}

} // namespace
} // namespace lumo::wall

namespace lumo::wall {
namespace {

// A load on a real (private) sound server: the music plays, the stream uncorked on the sink.
TEST(WallAudioLive, ALoadStartsTheMusicOnTheServer) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_PRIVATE_XVFB(x);
    PulseDaemon daemon({"a"});
    ASSERT_TRUE(daemon.ready());
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", audio::testing::sine(440, 6.0));
    std::ofstream(set.path() / "map.osu")
        << "osu file format v14\n[General]\nAudioFilename: audio.wav\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\n"
           "Version:v\nCreator:c\n[Difficulty]\nSliderMultiplier:1.4\n[TimingPoints]\n0,500,4,2,0,100,1,0\n"
           "[HitObjects]\n256,192,1000,1,0,0:0:0:0:\n256,192,4000,1,0,0:0:0:0:\n";
    LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
    ASSERT_TRUE(logged(lumo, "[audio] 目标端点:pulse:a", 1)) << lumo.stderr_text();
    ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管", 1)) << lumo.stderr_text();
    ASSERT_TRUE(lumo.write_line(R"({"cmd":"load","path":")" + (set.path() / "map.osu").string() + R"(","speed":1,"start":0})"));
    const auto loaded = lumo.read_until<Event::Loaded>(20s);
    ASSERT_TRUE(loaded.has_value()) << lumo.stderr_text();
    EXPECT_TRUE(loaded->has_audio);
    EXPECT_FLOAT_EQ(loaded->duration_ms, 6000.0f);  // the probed music outlasts the play (4000 + 1000)
    bool playing = false;
    for (int i = 0; i < 100 && !playing; ++i) {
        playing = daemon.pactl({"list", "sink-inputs"}).value_or("").find("Corked: no") != std::string::npos;
        if (!playing) std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(playing);
    EXPECT_EQ(stream_sinks(daemon), "0;");
    lumo.close_stdin();
    EXPECT_EQ(lumo.wait_exit(10s), 0);
}

// The sound server gone for 8 s and back: the music plays on it again within 3 s from where the
// clock has come, also when its frozen position was taken for the music's end (less of the
// track was left then than a rebuild waits for).
TEST(WallAudioLive, PlaysOnAfterTheServerWasAwayForSeconds) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_PROGRAM("pulseaudio");
    LUMO_PRIVATE_XVFB(x);
    lumo::testing::TempDir set;
    audio::testing::write_test_wav(set.path() / "audio.wav", audio::testing::sine(440, 40.0, 0.2));
    std::ofstream(set.path() / "map.osu")
        << "osu file format v14\n[General]\nAudioFilename: audio.wav\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\n"
           "Version:v\nCreator:c\n[Difficulty]\nSliderMultiplier:1.4\n[TimingPoints]\n0,500,4,2,0,100,1,0\n"
           "[HitObjects]\n256,192,1000,1,0,0:0:0:0:\n256,192,39000,1,0,0:0:0:0:\n";
    for (const float start : {0.0f, 26000.0f}) {
        SCOPED_TRACE(start == 0 ? "early in the track" : "14 s before the end");
        PulseDaemon daemon({"alpha"});
        ASSERT_TRUE(daemon.ready());
        LumoRenderer lumo({"--preview", "320x180"}, lumo::testing::environment_with({{"DISPLAY", x.display()}}));
        ASSERT_TRUE(logged(lumo, "[audio] 音频管线就绪(设备已打开),换管", 1)) << lumo.stderr_text();
        ASSERT_TRUE(lumo.write_line(R"({"cmd":"load","path":")" + (set.path() / "map.osu").string() +
                                    R"(","speed":1,"loop_playback":false,"start":)" + std::to_string(start) + "}"));
        const auto loaded = lumo.read_until<Event::Loaded>(20s);
        ASSERT_TRUE(loaded.has_value()) << lumo.stderr_text();
        ASSERT_TRUE(loaded->has_audio);
        const auto playing = [&] {
            return stream_sinks(daemon) == "0;" &&
                   daemon.pactl({"list", "sink-inputs"}).value_or("").find("Corked: no") != std::string::npos;
        };
        const auto deadline = std::chrono::steady_clock::now() + 5s;
        while (!playing() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(20ms);
        ASSERT_TRUE(playing());

        const auto gone = std::chrono::steady_clock::now();
        daemon.stop();
        std::this_thread::sleep_for(8s);
        ASSERT_TRUE(daemon.start());
        const auto back = std::chrono::steady_clock::now();
        while (!playing() && std::chrono::steady_clock::now() < back + 5s) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(playing()) << lumo.stderr_text();
        EXPECT_LE(std::chrono::steady_clock::now() - back, 3s) << lumo.stderr_text();
        // The track plays on from its clock, which held while the music was frozen and ran on
        // after: not from the music's start, and not ended.
        while (lumo.read_until<Event::Status>(100ms)) {
        }
        const auto status = lumo.read_until<Event::Status>(3s);
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(status->playing);
        const double ran = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gone).count();
        EXPECT_GT(status->t_ms, start + 1000.0) << lumo.stderr_text();
        EXPECT_LT(status->t_ms, start + ran + 500.0) << lumo.stderr_text();
        EXPECT_EQ(count(lumo.stderr_text(), "[play] 曲终"), 0u);
    }
}

} // namespace
} // namespace lumo::wall
