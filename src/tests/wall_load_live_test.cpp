// The built renderer loading real sets in its preview window under a private X server: the
// window's `ready`, `loaded`, the frame on screen, the errors of bad inputs while the track
// plays on, and a burst of loads of which only the last answers.

#include "quillon/game/game_model.hpp"
#include "quillon/lib/crop_to_aspect.hpp"
#include "quillon/lib/image_file.hpp"
#include "src/loader/open_source.hpp"
#include "src/wall/track_duration.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/lumo_process.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/screenshot.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <thread>

#include <algorithm>
#include <fstream>

namespace lumo::wall {
namespace {

using namespace std::chrono_literals;
using lumo::testing::LumoRenderer;
namespace fs = std::filesystem;

#ifdef LUMO_SANITIZED
constexpr auto load_time = 60s;
#else
constexpr auto load_time = 20s;
#endif

fs::path renatus() {
    return lumo::testing::fixture("ppy-osu/osu.Game.Tests/Resources/Archives/241526 Soleily - Renatus_virtual.osz");
}

std::string load_line(const fs::path& path, const std::string& extra = "") {
    return R"({"cmd":"load","path":")" + path.string() + R"(","speed":1,"start":0)" + extra + "}";
}

// The median of one channel over the centre (w / 10 × h / 10) of an RGBA picture.
double centre_median(const std::vector<std::uint8_t>& rgba, std::uint32_t w, std::uint32_t h, int channel) {
    std::vector<std::uint8_t> values;
    for (std::uint32_t y = h / 2 - h / 20; y < h / 2 + h / 20; ++y) {
        for (std::uint32_t x = w / 2 - w / 20; x < w / 2 + w / 20; ++x) {
            values.push_back(rgba[(static_cast<std::size_t>(y) * w + x) * 4 + static_cast<std::size_t>(channel)]);
        }
    }
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct LiveRenderer {
    LiveRenderer(const lumo::testing::Xvfb& x)
        : lumo({"--preview", "640x360"}, lumo::testing::environment_with({{"DISPLAY", x.display()},
                                                                         {"TMPDIR", temp.path().string()},
                                                                         {"PULSE_SERVER", "unix:/nonexistent/pulse"}})) {}
    lumo::testing::TempDir temp;
    LumoRenderer lumo;
};

TEST(WallLoadLive, RenatusPlaysInThePreviewWindowAndBadInputsOnlyAnswerErrors) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_XVFB(x, "640x360x24");
    LiveRenderer r(x);
    ASSERT_TRUE(r.lumo.write_line(load_line(renatus(), R"(,"diff":"insane")")));
    const auto ready = r.lumo.read_until<Event::Ready>(load_time);
    ASSERT_TRUE(ready.has_value()) << r.lumo.stderr_text();
    EXPECT_EQ(*ready, (Event::Ready{640, 360, 1}));  // Xvfb's mode has no timings: 0 Hz, reported as 1
    const auto loaded = r.lumo.read_until<Event::Loaded>(load_time);
    ASSERT_TRUE(loaded.has_value()) << r.lumo.stderr_text();

    // The play as the renderer built it, from the same archive.
    lumo::testing::TempDir mine;
    loader::SourceCache cache;
    const auto playable = loader::load_playable(cache, renatus().string(), std::string("insane"), mine.path());
    ASSERT_TRUE(playable.has_value());
    const auto model = quillon::GameModel::load(playable->path, 0, false, false);
    ASSERT_TRUE(model.has_value());
    EXPECT_EQ(*loaded, (Event::Loaded{renatus().string(), std::nullopt, play_end_ms(*model), true, false, 0}));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(r.lumo.read_until<Event::Status>(3s).has_value());
    // The clock runs: held at 0 for the picture.
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"pause"})"));
    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"seek","ms":0})"));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(r.lumo.read_until<Event::Status>(3s).has_value());
    std::this_thread::sleep_for(300ms);

    // The frame fills the 16:9 window; at 0 ms only the background shows, at opacity 0.3.
    const auto shot = lumo::testing::grab_screen(x.display(), 0, 0, 640, 360);
    ASSERT_TRUE(shot.has_value());
    lumo::testing::grab_screen_png(x.display(), 0, 0, 640, 360, mine.path() / "renatus.png");
    ASSERT_TRUE(model->background.has_value());
    auto background = quillon::load_image_file(playable->path.parent_path() / *model->background);
    ASSERT_TRUE(background.has_value());
    const auto cropped = quillon::crop_to_aspect(std::move(*background), 16.0f / 9.0f);
    for (int c = 0; c < 3; ++c) {
        const double expected = centre_median(cropped.rgba, cropped.width, cropped.height, c) * 0.3;
        EXPECT_NEAR(centre_median(shot->rgba, 640, 360, c), expected, 12.0) << "channel " << c;
    }

    // Bad inputs: each answers its error, and the track's status lines go on.
    const auto set = r.temp.path() / "set";
    fs::create_directories(set);
    std::ofstream(set / "bad.osu") << "osu file format v14\n[HitObjects]\nbroken\n";
    fs::create_directories(r.temp.path() / "skin");
    std::ofstream(r.temp.path() / "skin/skin.ini");
    fs::resize_file(r.temp.path() / "skin/skin.ini", 17u << 20);  // sparse, too large to read
    const auto half = lumo::testing::fixture("CPCPADMIN-osu-/osu!/Downloads/789374 Pulse - LP.osz");
    struct Case {
        std::string line;
        std::string begins;
    };
    for (const auto& c : std::vector<Case>{
             {load_line("/nonexistent/x.osz"), "解析 /nonexistent/x.osz: "},
             {load_line(set), "解析 " + set.string()},
             {load_line(half), "解析 " + half.string() + ": 读取 .osz 压缩包 "},
             {R"({"cmd":"load","path":"/nonexistent/m.osu","speed":1,"start":0,"manifest":[]})", "读取谱面失败 /nonexistent/m.osu: "},
             {load_line(set / "bad.osu"), "解析谱面失败: "},
             {load_line(renatus(), R"(,"diff":"insane","skin":")" + (r.temp.path() / "skin").string() + R"(")"), "加载皮肤失败: "}}) {
        ASSERT_TRUE(r.lumo.write_line(c.line));
        const auto error = r.lumo.read_until<Event::Error>(load_time);
        ASSERT_TRUE(error.has_value()) << c.line;
        EXPECT_TRUE(error->message.starts_with(c.begins)) << error->message;
        const auto status = r.lumo.read_until<Event::Status>(3s);
        ASSERT_TRUE(status.has_value()) << c.line;
        EXPECT_EQ(status->duration_ms, loaded->duration_ms);
    }

    ASSERT_TRUE(r.lumo.write_line(R"({"cmd":"unload"})"));
    EXPECT_TRUE(r.lumo.read_until<Event::Unloaded>(3s).has_value());
    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

TEST(WallLoadLive, OfLoadsSentWhileOneRunsOnlyTheLastAnswers) {
    LUMO_REQUIRE_LUMO();
    LUMO_REQUIRE_FIXTURE(renatus());
    LUMO_PRIVATE_XVFB(x, "640x360x24");
    LiveRenderer r(x);
    ASSERT_TRUE(r.lumo.write_line(load_line(renatus(), R"(,"diff":"(gamu) [normal")")));
    // Sent at once, while the first load works (or queued with it): the renderer skips all but the last.
    for (const char* diff : {"(gamu) [hard", "(gamu) [normal", "(gamu) [insane"}) {
        ASSERT_TRUE(r.lumo.write_line(load_line(renatus(), std::string(R"(,"diff":")") + diff + R"(")")));
    }
    std::vector<Event::Loaded> answers;
    while (auto loaded = r.lumo.read_until<Event::Loaded>(answers.empty() ? load_time : 3s)) answers.push_back(*loaded);
    ASSERT_EQ(answers.size(), 1u) << r.lumo.stderr_text();
    const std::string log = r.lumo.stderr_text();
    EXPECT_TRUE(log.find("[load] 合并连续切歌") != std::string::npos || log.find("[load] 跳过已被后续切歌取代的加载") != std::string::npos ||
                log.find("[load] 解析期间又切歌,放弃本次") != std::string::npos ||
                log.find("[load] 音效解码期间又切歌,放弃本次 GPU 构建") != std::string::npos)
        << log;
    r.lumo.close_stdin();
    EXPECT_EQ(r.lumo.wait_exit(10s), 0);
}

} // namespace
} // namespace lumo::wall
