// The automatic play judged end to end on real maps: it must reach a full-combo, all-great play.

#include "pellory/judge.hpp"
#include "quillon/autoplay.hpp"
#include "tarnwick/beatmap.hpp"
#include "tarnwick/process.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

using pellory::HitResult;

struct Played {
    pellory::Judge judge;
    std::size_t frames;
};

std::optional<Played> play(const std::string& text, tarnwick::Mods mods = 0) {
    auto beatmap = tarnwick::parse_beatmap(text);
    if (!beatmap) return std::nullopt;
    const auto settings = tarnwick::check_replay_mods(mods);
    auto processed = tarnwick::process_beatmap(*beatmap, beatmap->difficulty, settings.hard_rock);
    if (!processed) return std::nullopt;
    const double preempt = processed->hit_objects.empty() ? 0.0 : processed->hit_objects[0].preempt;
    auto frames = quillon::autoplay::generate(processed->hit_objects, preempt);
    auto judge = pellory::Judge::create(std::move(*processed), settings);
    if (!judge) return std::nullopt;
    if (!judge->run(frames)) return std::nullopt;
    return Played{std::move(*judge), frames.size()};
}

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
        auto played = play(lumo::testing::read_file(path));
        if (!played) continue;  // refused as unplayable (checked elsewhere)
        const auto& score = played->judge.score;
        // A map whose objects overlap in time (a slider still running when the next object
        // starts) cannot be played perfectly by one cursor; it only has to run.
        double running_end = -1e300;
        bool overlapping = false;
        for (const auto& o : played->judge.objects) {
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
        EXPECT_FALSE(played->judge.health.failed);
    }
    RecordProperty("checked", static_cast<int>(checked));
    RecordProperty("overlapping", static_cast<int>(overlapping_maps));
    EXPECT_GT(checked, 20u);
    EXPECT_LT(overlapping_maps, checked / 4);
}

} // namespace
