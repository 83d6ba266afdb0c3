#pragma once
// The controller's play tests: the real osu!lazer and osu!stable folders as the manual folders
// (copies where a test deletes files), a private application data folder and no display, and an
// App whose renderer is a recorder of the lines sent.

#include "src/ctl/app.hpp"
#include "src/lazer/data_dir.hpp"
#include "src/library/library.hpp"
#include "src/path_cache/path_cache.hpp"
#include "src/playlist/queue_entry.hpp"
#include "src/stable/manual_dir.hpp"
#include "src/tests/ctl_support.hpp"
#include "tools/testing/fixtures.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lumo::ctl {
namespace fs = std::filesystem;
}

namespace lumo::ctl::test {

inline fs::path real_lazer() { return lumo::testing::fixture("mezleca-osu-stuff/data/lazer"); }
inline fs::path real_stable() { return lumo::testing::fixture("mezleca-osu-stuff/data/osu"); }

// Everything a play reads from the environment, private to the test.
struct PlayWorld {
    enum class Data { read_only, copied };

    lumo::testing::TempDir dir;
    lumo::testing::ScopedEnv config{"XDG_CONFIG_HOME", (dir.path() / "config").string()};
    lumo::testing::ScopedEnv data_home{"XDG_DATA_HOME", (dir.path() / "data").string()};
    lumo::testing::ScopedEnv home{"HOME", (dir.path() / "home").string()};
    lumo::testing::ScopedEnv wine{"WINEPREFIX", std::nullopt};
    lumo::testing::ScopedEnv display{"DISPLAY", std::nullopt};
    fs::path lazer;
    fs::path stable;

    explicit PlayWorld(Data data = Data::read_only) {
        lazer = real_lazer();
        stable = real_stable();
        if (data == Data::copied) {
            fs::copy(lazer, dir.path() / "lazer", fs::copy_options::recursive);
            fs::copy(stable, dir.path() / "osu", fs::copy_options::recursive);
            lazer = dir.path() / "lazer";
            stable = dir.path() / "osu";
        }
        EXPECT_TRUE(lumo::lazer::set_manual_dir(lazer));
        EXPECT_TRUE(lumo::stable::set_manual_dir(stable));
    }
    ~PlayWorld() {
        (void)lumo::lazer::set_manual_dir(std::nullopt);
        (void)lumo::stable::set_manual_dir(std::nullopt);
    }

    fs::path app_data() const { return dir.path() / "config" / "com.velthar.lumo"; }
    // settings.json as saved, read back.
    Settings saved_settings() const { return Settings::read_file(app_data() / Settings::file_name).value_or(Settings{}); }
};

// The lines a recorder was handed, shared with the App's launch.
struct SentLines {
    std::mutex mutex;
    std::vector<std::string> lines;
};

// An App whose renderer is a recorder.
struct RecordedApp {
    std::shared_ptr<SentLines> sent_lines = std::make_shared<SentLines>();
    std::shared_ptr<RecordingHost> host = std::make_shared<RecordingHost>();
    std::shared_ptr<App> app;

    explicit RecordedApp(Settings settings = Settings::defaults()) {
        auto recorder = [lines = sent_lines](std::string_view line) {
            std::lock_guard lock(lines->mutex);
            lines->lines.emplace_back(line);
        };
        app = App::create(host, std::move(settings), {}, std::move(recorder));
    }

    std::vector<std::string> sent() {
        std::lock_guard lock(sent_lines->mutex);
        return sent_lines->lines;
    }
    // The payloads of one host event.
    std::vector<std::string> emitted(std::string_view event) {
        std::vector<std::string> out;
        for (const auto& e : host->emitted()) {
            if (e.event == event) out.push_back(e.payload);
        }
        return out;
    }
};

// A track built for the occasion, as the page's commands build one.
inline QueueEntry track_of(std::string set_id, std::optional<std::string> sha2 = std::nullopt, std::uint32_t mods = 0) {
    QueueEntry track;
    track.set_id = std::move(set_id);
    track.sha2 = std::move(sha2);
    track.mods = mods;
    return track;
}

// The first set with at least `n` difficulties.
inline const LibrarySet* set_with_difficulties(const Library& library, std::size_t n) {
    const auto it = std::ranges::find_if(library.sets, [&](const LibrarySet& s) { return s.beatmaps.size() >= n; });
    return it == library.sets.end() ? nullptr : &*it;
}

} // namespace lumo::ctl::test

// Skips a test without the shared data.
#define LUMO_REQUIRE_OSU_DATA()                                \
    do {                                                       \
        LUMO_REQUIRE_FIXTURE(::lumo::ctl::test::real_lazer()); \
        LUMO_REQUIRE_FIXTURE(::lumo::ctl::test::real_stable()); \
    } while (0)
