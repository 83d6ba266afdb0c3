// Our star ratings against the ones osu! stored in real databases: the lazer data folder (no
// mods) and the osu!.db of the same maps (one pair per stored mod combination; the single mods
// here, to keep the test quick: `lumo-inspect stars-check` prints every pair).

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "src/library/stored_stars.hpp"
#include "tools/testing/fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

namespace lumo::library {
namespace {

TEST(StoredStars, OursFollowTheStoredRatingsPerModCombination) {
    const auto data = testing::fixture("mezleca-osu-stuff/data");
    LUMO_REQUIRE_FIXTURE(data / "lazer" / "client.realm");
    const auto stored = stored_star_ratings(data / "lazer", data / "osu" / "osu!.db");
    ASSERT_TRUE(stored) << stored.error().message();

    struct Bound {
        std::uint32_t mods;
        double worst;   // largest relative difference of any pair
        double median;  // of the relative differences' magnitudes
    };
    // Where the model stands today: most pairs within a few parts in 10^6, every one within a few
    // parts in 10^4. The worst pairs are osu!stable's values of a few maps (glass beach most of all)
    // whose objects stable built differently in ways not modelled here; under Flashlight, whose
    // angle-repeat threshold turns a tenth of a pixel into a whole object's worth of strain.
    const Bound bounds[] = {
        {0, 3.5e-4, 1e-6},      {quillon::pp::mod::easy, 1e-4, 5e-6},        {quillon::pp::mod::hidden, 3.5e-4, 5e-6},
        {quillon::pp::mod::hard_rock, 1e-4, 5e-6}, {quillon::pp::mod::double_time, 2e-4, 1e-5},
        {quillon::pp::mod::half_time, 4.7e-4, 5e-6}, {quillon::pp::mod::flashlight, 3.7e-4, 1e-5},
    };
    // osu!lazer's own values, kept in double precision, are the revision's reference.
    constexpr double lazer_worst = 5e-5;
    // Of all the pairs checked here, the share within 1e-4.
    constexpr double close_share = 0.97;
    constexpr double close = 1e-4;
    std::map<std::uint32_t, std::vector<double>> by_mods;
    std::map<std::filesystem::path, std::string> texts;
    std::size_t lazer = 0;
    for (const auto& s : *stored) {
        if (std::none_of(std::begin(bounds), std::end(bounds), [&](const Bound& b) { return b.mods == s.mods; })) continue;
        auto [it, fresh] = texts.try_emplace(s.file);
        if (fresh) it->second = testing::read_file(s.file);
        const auto input = quillon::pp::difficulty_input(it->second, s.mods, client_of(s));
        ASSERT_TRUE(input) << s.file;
        const double ours = quillon::pp::calculate_difficulty(*input).star_rating;
        by_mods[s.mods].push_back(std::abs(ours - s.stored) / s.stored);
        if (s.source == "lazer") {
            ++lazer;
            EXPECT_LE(std::abs(ours - s.stored) / s.stored, lazer_worst) << s.difficulty;
        }
        // The one-object map rates the floor of the performance curve, exactly as stored.
        if (s.stored < 0.2) {
            EXPECT_NEAR(ours, s.stored, 1e-15) << s.difficulty;
        }
    }
    EXPECT_EQ(lazer, 48u);
    std::size_t pairs = 0, near = 0;
    for (const auto& [mods, d] : by_mods) {
        pairs += d.size();
        near += static_cast<std::size_t>(std::count_if(d.begin(), d.end(), [&](double x) { return x <= close; }));
    }
    EXPECT_GE(static_cast<double>(near), close_share * static_cast<double>(pairs)) << near << " of " << pairs;
    for (const Bound& b : bounds) {
        auto& d = by_mods[b.mods];
        ASSERT_EQ(d.size(), b.mods == 0 ? 95u : 47u) << b.mods;
        std::sort(d.begin(), d.end());
        EXPECT_LE(d.back(), b.worst) << "mods " << b.mods;
        EXPECT_LE(d[d.size() / 2], b.median) << "mods " << b.mods;
    }
}

} // namespace
} // namespace lumo::library
