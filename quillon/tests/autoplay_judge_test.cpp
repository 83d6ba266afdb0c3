// The automatic play judged end to end on real maps: it must reach a full-combo, all-great play.

#include "quillon/tests/game_support.hpp"
#include "tarnwick/beatmap.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using pellory::HitResult;

std::vector<std::filesystem::path> standard_maps() {
    std::vector<std::filesystem::path> out;
    const auto root = lumo::testing::fixtures_dir();
    if (!std::filesystem::exists(root)) return out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        if (entry.path().extension() != ".osu") continue;
        auto beatmap = tarnwick::parse_beatmap(lumo::testing::read_file(entry.path()));
        if (beatmap && !beatmap->hit_objects.empty()) out.push_back(entry.path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AutoplayOnRealMaps, FullComboAllGreat) {
    const auto maps = standard_maps();
    if (maps.empty()) GTEST_SKIP() << "no fixtures";
    std::size_t checked = 0;
    std::size_t overlapping_maps = 0;
    for (const auto& path : maps) {
        SCOPED_TRACE(path.string());
        auto judge = quillon::testing::judged_autoplay(lumo::testing::read_file(path));
        if (!judge) continue;  // refused as unplayable (checked elsewhere)
        const auto& score = judge->score;
        // A map whose objects overlap in time (a slider still running when the next object
        // starts) cannot be played perfectly by one cursor; it only has to run.
        double running_end = -1e300;
        bool overlapping = false;
        for (const auto& o : judge->objects) {
            overlapping |= o.start_time < running_end;
            running_end = std::max(running_end, o.end_time);
        }
        if (overlapping) {
            ++overlapping_maps;
            continue;
        }
        ++checked;
        EXPECT_EQ(score.max_combo, score.max_possible_combo);
        EXPECT_EQ(score.accuracy(), 1.0);
        EXPECT_EQ(score.count_of(HitResult::Miss), 0u);
        EXPECT_EQ(score.count_of(HitResult::LargeTickMiss), 0u);
        EXPECT_EQ(score.count_of(HitResult::Ok), 0u);
        EXPECT_EQ(score.count_of(HitResult::Meh), 0u);
        EXPECT_FALSE(judge->health.failed);
    }
    RecordProperty("checked", static_cast<int>(checked));
    RecordProperty("overlapping", static_cast<int>(overlapping_maps));
    EXPECT_GT(checked, 20u);
    EXPECT_LT(overlapping_maps, checked / 4);
}

} // namespace
