// The star rating and the performance along a play on every osu!standard map of the shared
// test data, against the values the calculator gave before its weighted strain sums were kept up
// step by step (goldens/pp-gradual-reference.txt). Three plays of each map: the automatic play
// as the game model rates it, the same under Hidden, Double Time and Flashlight, and a play with
// misses and meh hits through `rate_play`, which weighs the misses at every step.
//
// The file was written by this test with LUMO_PP_REFERENCE_OUT=<file> on the revision before
// that change; every value is printed to 17 significant digits.

#include "quillon/game/game_model.hpp"
#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/play_rating.hpp"
#include "quillon/tests/game_support.hpp"
#include "tools/testing/fixtures.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace quillon::pp {
namespace {

constexpr std::size_t samples = 16;  // timeline values kept per play, evenly spaced, with the last

struct Rated {
    double stars = 0;
    double final_pp = 0;
    std::vector<std::pair<double, double>> timeline;
};

// The play of every object with every fifth circle or head missed and every seventh a meh.
std::vector<LiveEvent> play_with_misses(const DifficultyInput& map) {
    std::vector<LiveEvent> events;
    std::uint32_t combo = 0;
    auto judged = [&](std::size_t i) -> std::pair<std::uint32_t, std::uint8_t> {
        if (i % 5 == 4) return {combo = 0, 1};
        return {++combo, static_cast<std::uint8_t>(i % 7 == 6 ? 2 : 5)};
    };
    for (std::size_t i = 0; i < map.objects.size(); ++i) {
        const ObjectInput& o = map.objects[i];
        if (o.kind != ObjectKind::Slider) {
            const auto [c, r] = judged(i);
            events.push_back({o.kind == ObjectKind::Circle ? "circle" : "spinner", o.start_time, i, c, r});
            continue;
        }
        for (const auto& n : o.slider.nested) {
            if (n.kind == NestedKind::Head) {
                const auto [c, r] = judged(i);
                events.push_back({"head", n.time, i, c, r});
            } else {
                const bool tail = n.kind == NestedKind::Tail;
                events.push_back({tail ? "tail" : "tick1", n.time, i, ++combo, static_cast<std::uint8_t>(tail ? 11 : 8)});
            }
        }
        events.push_back({"slider", o.end_time, i, combo, 15});
    }
    return events;
}

std::map<std::string, Rated> rate_every_map() {
    std::map<std::string, Rated> out;
    const auto root = lumo::testing::fixtures_dir();
    for (const auto& path : quillon::testing::standard_maps()) {
        const std::string name = std::filesystem::relative(path, root).generic_string();
        const std::string text = lumo::testing::read_file(path);
        for (const std::uint32_t mods : {0u, 8u | 64u | 1024u}) {
            auto model = GameModel::build(text, mods, false, true);
            if (!model) continue;
            out[fmt::format("{}\tmodel {}", name, mods)] = {model->star_rating, model->final_pp, model->pp_timeline};
        }
        const auto input = difficulty_input(text, 0);
        if (!input) continue;
        const std::vector<LiveEvent> events = play_with_misses(*input);
        const PlayRating rating = rate_play(*input, input->objects.size(), events);
        out[name + "\tmisses"] = {rating.difficulty.star_rating, rating.live.achieved.total, rating.live.timeline};
    }
    return out;
}

std::vector<std::size_t> sample_indices(std::size_t n) {
    std::vector<std::size_t> out;
    if (n == 0) return out;
    for (std::size_t k = 0; k < samples; ++k) {
        const std::size_t i = k * (n - 1) / (samples - 1);
        if (out.empty() || out.back() != i) out.push_back(i);
    }
    return out;
}

std::string reference_path() {
    return (lumo::testing::source_dir() / "quillon/tests/goldens/pp-gradual-reference.txt").string();
}

// One line per play: map, play, stars, final pp, timeline length, then index:time:pp samples.
void write_reference(const std::map<std::string, Rated>& rated, const std::string& file) {
    std::ofstream out(file);
    for (const auto& [key, r] : rated) {
        out << fmt::format("{}\t{:.17g}\t{:.17g}\t{}", key, r.stars, r.final_pp, r.timeline.size());
        for (const std::size_t i : sample_indices(r.timeline.size()))
            out << fmt::format("\t{}:{:.17g}:{:.17g}", i, r.timeline[i].first, r.timeline[i].second);
        out << '\n';
    }
}

bool close(double want, double got) {
    if (std::isnan(want) || std::isnan(got)) return std::isnan(want) && std::isnan(got);
    return std::abs(got - want) <= 1e-9 * std::abs(want) || got == want;
}

TEST(PpGradualReference, EveryFixtureMapAsBefore) {
    LUMO_REQUIRE_FIXTURE(lumo::testing::fixtures_dir());
    const auto rated = rate_every_map();
    if (const char* out = std::getenv("LUMO_PP_REFERENCE_OUT")) {
        write_reference(rated, out);
        GTEST_SKIP() << "reference written to " << out;
    }
    std::ifstream in(reference_path());
    ASSERT_TRUE(in) << reference_path();
    std::size_t plays = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream cut(line);
        for (std::string f; std::getline(cut, f, '\t');) fields.push_back(f);
        ASSERT_GE(fields.size(), 5u) << line;
        const std::string key = fields[0] + "\t" + fields[1];
        const auto it = rated.find(key);
        ASSERT_NE(it, rated.end()) << key << " no longer rated";
        const Rated& r = it->second;
        ++plays;
        EXPECT_TRUE(close(std::stod(fields[2]), r.stars)) << key << ": stars " << fields[2] << " now " << r.stars;
        EXPECT_TRUE(close(std::stod(fields[3]), r.final_pp)) << key << ": pp " << fields[3] << " now " << r.final_pp;
        ASSERT_EQ(std::stoul(fields[4]), r.timeline.size()) << key;
        for (std::size_t f = 5; f < fields.size(); ++f) {
            std::size_t index = 0;
            double time = 0, pp = 0;
            ASSERT_EQ(std::sscanf(fields[f].c_str(), "%zu:%lf:%lf", &index, &time, &pp), 3) << key;
            ASSERT_LT(index, r.timeline.size()) << key;
            EXPECT_EQ(r.timeline[index].first, time) << key << " step " << index;
            EXPECT_TRUE(close(pp, r.timeline[index].second))
                << key << " step " << index << ": " << pp << " now " << r.timeline[index].second;
        }
    }
    // Every play rated today is in the file, and the file is not a handful of them.
    EXPECT_EQ(plays, rated.size());
    EXPECT_GT(plays, 300u);
}

} // namespace
} // namespace quillon::pp
