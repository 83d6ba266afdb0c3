// lumo-inspect stars-check [DATA_DIR]: every star rating osu! stored in the lazer data folder
// (DATA_DIR/lazer) and the osu!.db (DATA_DIR/osu/osu!.db) against ours, per (beatmap, mods)
// pair, then the count, median and worst relative difference per source and mod combination.

#include "quillon/pp/beatmap_input.hpp"
#include "quillon/pp/difficulty.hpp"
#include "src/library/stored_stars.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

namespace {

using inspect::Json;
using inspect::number;

// Recomputes each stored star rating and measures how far ours lies from it. The stored list
// drives one loop that fills two results: a row for every pair, and relative differences grouped
// by source and mods. A second loop then reduces each group to its count, median and worst value.
// An unreadable beatmap file stops the whole run, while a beatmap that gives no usable input stays
// in the output as a bad result.
int run_stars_check(inspect::Args args);

const inspect::Registration stars_check_registration("stars-check", "[DATA_DIR]", run_stars_check);

int run_stars_check(inspect::Args args) {
    if (args.size() > 1) return inspect::fail("usage: stars-check [DATA_DIR]");
    const std::filesystem::path data =
        args.empty() ? std::filesystem::path("../shared/fixtures/mezleca-osu-stuff/data") : std::filesystem::path(args[0]);
    const auto stored = lumo::library::stored_star_ratings(data / "lazer", data / "osu" / "osu!.db");
    if (!stored) return inspect::fail(stored.error().message());

    // One text read per file: the pairs of a map come together.
    std::map<std::filesystem::path, std::string> texts;
    std::map<std::pair<std::string, std::uint32_t>, std::vector<double>> groups;
    Json pairs = Json::array();
    for (const auto& s : *stored) {
        // Only a file not met before gets a new, empty entry, and fresh then asks for the read.
        // The entry is filled in place, and a failed read returns at once, so no pair is computed
        // from an empty text.
        auto [it, fresh] = texts.try_emplace(s.file);
        std::string error;
        if (fresh && !inspect::read_file(s.file.string(), it->second, error)) return inspect::fail(error);
        const auto input = quillon::pp::difficulty_input(it->second, s.mods, lumo::library::client_of(s));
        // NaN marks a pair that could not be computed. It carries into the relative difference, or
        // becomes infinity there if the stored rating is 0.
        const double ours = input ? quillon::pp::calculate_difficulty(*input).star_rating : NAN;
        // Signed: ours 5.05 against a stored 5.00 gives 0.01, and 4.95 gives -0.01. A stored 0
        // cannot be the divisor, so an equal 0 counts as no difference and anything else as
        // infinite.
        const double relative = s.stored != 0 ? (ours - s.stored) / s.stored : (ours == 0 ? 0.0 : INFINITY);
        groups[{s.source, s.mods}].push_back(relative);
        pairs.push_back({{"source", s.source},
                         {"difficulty", s.difficulty},
                         {"file", s.file.filename().string()},
                         {"mods", s.mods},
                         {"stored", number(s.stored)},
                         {"ours", number(ours)},
                         {"relative", number(relative)}});
    }

    Json summary = Json::array();
    for (auto& [key, diffs] : groups) {
        std::vector<double> magnitudes;
        // NaN has to go before the sort, because it breaks the ordering std::sort requires. As
        // infinity it lands at the bad end.
        for (double d : diffs) magnitudes.push_back(std::isnan(d) ? INFINITY : std::abs(d));
        std::sort(magnitudes.begin(), magnitudes.end());
        const std::size_t n = magnitudes.size();
        // An even count averages the middle two: 0.01, 0.02, 0.04, 0.08 give 0.03. A group exists
        // only once a value was pushed, so n is at least 1 and n / 2 - 1 cannot wrap.
        const double median = n % 2 ? magnitudes[n / 2] : (magnitudes[n / 2 - 1] + magnitudes[n / 2]) / 2;
        // Searches the signed values by magnitude so that the sign survives: 0.01 and -0.03 give
        // -0.03.
        const double worst = *std::max_element(diffs.begin(), diffs.end(), [](double a, double b) {
            return (std::isnan(a) ? INFINITY : std::abs(a)) < (std::isnan(b) ? INFINITY : std::abs(b));
        });
        summary.push_back({{"source", key.first},
                           {"mods", key.second},
                           {"count", n},
                           {"median", number(median)},
                           {"worst", number(worst)}});
    }
    return inspect::print(Json{{"pairs", std::move(pairs)}, {"summary", std::move(summary)}});
}

} // namespace
