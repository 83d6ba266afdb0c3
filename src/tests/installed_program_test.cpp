// The program as `cmake --install` lays it out under a prefix of the test's own: the files it
// holds and nothing else, a menu entry the desktop accepts, an icon in the folder of its size, and
// the installed program finding its demo beside itself and playing it in its installed renderer.

#include "platform/host/core.hpp"
#include "platform/host/host_config.hpp"
#include "platform/host/tests/fake_backend.hpp"
#include "platform/sys/run_to_end.hpp"
#include "src/shell/demo.hpp"
#include "src/tests/ctl_support.hpp"
#include "tools/testing/child_process.hpp"
#include "tools/testing/require_tool.hpp"
#include "tools/testing/scoped_env.hpp"
#include "tools/testing/xvfb.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace lumo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

#ifdef LUMO_SANITIZED
constexpr auto installed_load_time = 60s;
#else
constexpr auto installed_load_time = 20s;
#endif

std::string installed_bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `cmake --install` of this tree into `prefix`. The install writes its list of files into the
// tree, where a user's own install left the list the README's uninstall reads: it is put back.
Result<void> install_this_tree(const fs::path& prefix) {
    const fs::path manifest = fs::path(LUMO_BINARY_DIR) / "install_manifest.txt";
    std::error_code ec;
    const bool had_manifest = fs::is_regular_file(manifest, ec);
    const std::string users_manifest = had_manifest ? installed_bytes(manifest) : std::string();
    const auto ran = sys::run_to_end({"cmake", "--install", LUMO_BINARY_DIR, "--prefix", prefix.string()},
                                     sys::RunLimits{.max_bytes = 1 << 16, .deadline = 120s});
    if (had_manifest) {
        std::ofstream(manifest, std::ios::binary | std::ios::trunc) << users_manifest;
    } else {
        fs::remove(manifest, ec);
    }
    if (!ran) return std::unexpected(ran.error());
    if (!ran->status.success()) return fail("cmake --install failed: " + ran->out + ran->err);
    return {};
}

// Every file below `root`, by its path relative to it.
std::set<std::string> installed_files(const fs::path& root) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_directory()) files.insert(fs::relative(entry.path(), root).string());
    }
    return files;
}

// "WxH" from a PNG's header chunk (big-endian width and height after the signature); empty when
// the file is no PNG.
std::string installed_png_size(const fs::path& path) {
    const std::string bytes = installed_bytes(path);
    if (bytes.size() < 24 || bytes.compare(1, 3, "PNG") != 0 || bytes.compare(12, 4, "IHDR") != 0) return {};
    const auto be32 = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
        return v;
    };
    return std::to_string(be32(16)) + "x" + std::to_string(be32(20));
}

TEST(InstalledLumo, HoldsOnlyItsFilesAndPlaysItsDemoFromThePrefix) {
    LUMO_REQUIRE_PROGRAM("cmake");
    LUMO_REQUIRE_PROGRAM("desktop-file-validate");
    LUMO_REQUIRE_PROGRAM(testing::built_program("lumo").string());
    testing::TempDir prefix;
    const auto installed = install_this_tree(prefix.path());
    ASSERT_TRUE(installed.has_value()) << installed.error().message();

    // The icon's folder is named by the size the picture really has.
    const fs::path source_icon = fs::path(LUMO_SOURCE_DIR) / "frontend" / "icon.png";
    const std::string icon_size = installed_png_size(source_icon);
    ASSERT_FALSE(icon_size.empty());
    const std::string demo_name(shell::demo_beatmap_name);
    const std::string icon = "share/icons/hicolor/" + icon_size + "/apps/lumo.png";
    EXPECT_EQ(installed_files(prefix.path()),
              (std::set<std::string>{"bin/lumo", "lib/lumo/lumo-control.so", "share/applications/lumo.desktop", icon,
                                     "share/lumo/demo/" + demo_name, "share/lumo/demo/audio.mp3"}));
    // Compared as a whole, not printed: the music is half a megabyte.
    EXPECT_TRUE(installed_bytes(prefix.path() / icon) == installed_bytes(source_icon));
    // The same demo as the build tree's, which `make run` plays.
    for (const std::string& name : {demo_name, std::string("audio.mp3")}) {
        EXPECT_TRUE(installed_bytes(prefix.path() / "share/lumo/demo" / name) ==
                    installed_bytes(fs::path(LUMO_BINARY_DIR) / "demo" / name))
            << name;
    }

    // Silent on an entry it accepts: a warning counts as a fault too.
    const auto validated = sys::run_to_end({"desktop-file-validate", (prefix.path() / "share/applications/lumo.desktop").string()});
    ASSERT_TRUE(validated.has_value()) << validated.error().message();
    EXPECT_TRUE(validated->status.success()) << validated->out << validated->err;
    EXPECT_EQ(validated->out + validated->err, "");

    // The installed program finds its control process's module in the prefix: without a display
    // it gets as far as starting GTK.
    {
        testing::TempDir root;
        testing::ChildProcess control(prefix.path() / "bin" / "lumo", {}, testing::environment_without_display(root.path()));
        ASSERT_TRUE(control.started());
        EXPECT_EQ(control.wait_exit(installed_load_time), 101) << control.stderr_text();
        EXPECT_NE(control.stderr_text().find("构建应用失败: "), std::string::npos) << control.stderr_text();
        EXPECT_EQ(control.stderr_text().find("无法载入"), std::string::npos) << control.stderr_text();
    }

    // The control process takes its resources from beside its own path, and on a machine without
    // osu! plays the demo it finds there.
    const fs::path program = prefix.path() / "bin" / "lumo";
    host::testing::FakeBackend backend;
    const host::Core core(host::lumo_config(), backend, program);
    ASSERT_EQ(core.resource_dir(), prefix.path() / "share" / "lumo");
    const auto demo = shell::bundled_demo(core.resource_dir());
    ASSERT_EQ(demo, prefix.path() / "share/lumo/demo" / demo_name);

    LUMO_PRIVATE_XVFB(x, "320x180x24");
    testing::TempDir home;
    testing::ScopedEnv home_env("HOME", home.path().string());
    testing::ScopedEnv data_home("XDG_DATA_HOME", (home.path() / "data").string());
    testing::ScopedEnv wine_prefix("WINEPREFIX", std::nullopt);
    // The renderer inherits these: our X server, a private temporary folder, and no sound server.
    testing::ScopedEnv display("DISPLAY", x.display());
    testing::ScopedEnv tmp("TMPDIR", home.path().string());
    testing::ScopedEnv pulse("PULSE_SERVER", "unix:/nonexistent/pulse");
    ctl::test::FakeApp live(Settings::defaults(), {"lumo", "--preview", "320x180"}, core.resource_dir(), program);
    const auto played = shell::play_demo_without_installation(*live.app, demo);
    ASSERT_TRUE(played.has_value()) << played.error().message();
    ASSERT_TRUE(*played) << "an osu! installation was found";
    ASSERT_TRUE(live.host->wait_kind<Event::Loaded>(1, installed_load_time));
    for (const auto& line : live.host->events()) {
        const auto event = Event::deserialize(line);
        ASSERT_TRUE(event.has_value()) << line;
        EXPECT_EQ(event->get_if<Event::Error>(), nullptr) << line;
        if (const auto* loaded = event->get_if<Event::Loaded>()) {
            EXPECT_EQ(loaded->path, demo->string());
            // The play ends at 32 s (its spinner's end and a second), the music runs 33 s: a
            // length past the play's end is the music's, so the installed audio.mp3 was read.
            EXPECT_GT(loaded->duration_ms, 32'500.0f);
        }
    }
}

} // namespace
} // namespace lumo
