// Keeping the extraction folders bounded: by the time a set was last opened or played, and by the
// bytes of all sets together; the playing set and whatever is no extraction folder stay.

#include "src/loader/extraction_prune.hpp"
#include "src/loader/folder_key.hpp"
#include "src/tests/file_support.hpp"
#include "tools/testing/scoped_env.hpp"

#include <gtest/gtest.h>

namespace lumo::loader {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using lumo::testing::TempDir;

struct Sets {
    TempDir root;
    fs::path lumo = root.path() / "lumo";
    fs::file_time_type now = fs::file_time_type::clock::now();

    // An extraction folder of `bytes` bytes in two files, last used `age` ago.
    fs::path set(const std::string& archive, std::size_t bytes, fs::file_time_type::duration age) {
        const fs::path folder = lumo / extraction_folder_name(archive);
        lumo::testing::write_file(folder / "a.osu", std::string(bytes / 2, 'a'));
        lumo::testing::write_file(folder / "sub" / "bg.png", std::string(bytes - bytes / 2, 'b'));
        fs::last_write_time(folder, now - age);
        return folder;
    }
};

TEST(ExtractionPrune, SetsUnusedForAWeekGoButThePlayingOneAndStrangersStay) {
    Sets s;
    const auto old = s.set("/old.osz", 10, 24h * 8);
    const auto recent = s.set("/recent.osz", 10, 24h * 6);
    const auto playing = s.set("/playing.osz", 10, 24h * 30);
    const fs::path notes = s.lumo / "notes";
    lumo::testing::write_file(notes / "x", "x");
    fs::last_write_time(notes, s.now - 24h * 30);
    const TempDir elsewhere;
    lumo::testing::write_file(elsewhere.path() / "kept", "x");
    const fs::path link = s.lumo / extraction_folder_name("/link.osz");
    fs::create_directory_symlink(elsewhere.path(), link);

    const auto removed = prune_extractions(s.lumo, playing.filename().string(), s.now);
    EXPECT_EQ(removed, std::vector<fs::path>{old});
    EXPECT_FALSE(fs::exists(old));
    EXPECT_TRUE(fs::exists(recent / "sub" / "bg.png"));
    EXPECT_TRUE(fs::exists(playing / "a.osu"));
    EXPECT_EQ(fs::last_write_time(playing), s.now);  // played now: a week from now it is still fresh
    EXPECT_TRUE(fs::exists(notes / "x"));
    EXPECT_TRUE(fs::exists(elsewhere.path() / "kept"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(prune_extractions(s.root.path() / "missing", std::nullopt, s.now).empty());
}

TEST(ExtractionPrune, PastTheTotalTheLeastRecentlyUsedGoFirst) {
    Sets s;
    const auto a = s.set("/a.osz", 100, 3h);
    const auto b = s.set("/b.osz", 100, 2h);
    const auto c = s.set("/c.osz", 100, 1h);
    const auto d = s.set("/d.osz", 100, 4h);
    const PruneBounds bounds{.max_idle = 24h, .max_total_bytes = 250};
    // d, the oldest, is playing: a and then b go, and the 200 bytes left are within the bound.
    EXPECT_EQ(prune_extractions(s.lumo, d.filename().string(), s.now, bounds), (std::vector<fs::path>{a, b}));
    EXPECT_TRUE(fs::exists(c));
    EXPECT_TRUE(fs::exists(d));
    // Nothing playing and the sum within the bound: nothing goes.
    EXPECT_TRUE(prune_extractions(s.lumo, std::nullopt, s.now, bounds).empty());
    // The playing set alone past the bound stays.
    EXPECT_EQ(prune_extractions(s.lumo, c.filename().string(), s.now, PruneBounds{.max_total_bytes = 10}),
              std::vector<fs::path>{d});
    EXPECT_TRUE(fs::exists(c));
}

TEST(ExtractionPrune, TheFolderAFileLiesIn) {
    const fs::path lumo = "/tmp/lumo-0/lumo";
    const std::string key = extraction_folder_name("/a.osz");
    EXPECT_EQ(extraction_folder_of(lumo, lumo / key / "sub" / "x.osu"), key);
    EXPECT_EQ(extraction_folder_of(lumo / "", lumo / "." / key / "x.osu"), key);
    EXPECT_EQ(extraction_folder_of(lumo, lumo / key), std::nullopt);
    EXPECT_EQ(extraction_folder_of(lumo, lumo / "notes" / "x.osu"), std::nullopt);
    EXPECT_EQ(extraction_folder_of(lumo, "/home/u/Songs/1 a/x.osu"), std::nullopt);
    EXPECT_EQ(extraction_folder_of(lumo, lumo / ".." / key / "x.osu"), std::nullopt);
}

} // namespace
} // namespace lumo::loader
