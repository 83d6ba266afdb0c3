// Opening a Realm file and reading every row of every table: the real osu!lazer database of the
// fixtures, and a synthetic one of 10,000 beatmap sets with three difficulties each, in the
// format-24 layout and again in the legacy format-9 layout.

#include "dornlet/group.hpp"
#include "dornlet/tests/legacy_builder.hpp"
#include "dornlet/tests/realm_builder.hpp"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <filesystem>

namespace {

using namespace dornlet::testing;

// Sums the rows of every table of a Realm, and serves the three benchmarks below as their common
// reader: each opens a Realm from a path or from shared bytes and hands it over by value. A
// failure to form the group or to read a table throws. The two builders make their file images in
// memory before the timing loop, so that building is not measured. One writes nodes bottom-up
// through clustered, children before the parents that hold their refs; the other collects whole
// columns of values and lets the legacy writer lay them out.
std::size_t read_everything(dornlet::Realm realm) {
    auto group = dornlet::realm::into_group(std::move(realm));
    if (!group) throw std::runtime_error(group.error().display());
    std::size_t rows = 0;
    for (std::uint64_t n = 0; n < group->table_names.size(); ++n) {
        auto all = group->get_table(n)->get_rows();
        if (!all) throw std::runtime_error(all.error().display());
        rows += all->size();
    }
    return rows;
}

// A table of `rows` rows in leaves of 256 under one compact inner root; `column(first, n)` makes
// the leaf's column nodes for rows first .. first + n - 1.
template <class Columns>
std::uint64_t clustered(RealmBuilder& b, std::uint64_t rows, Columns column) {
    // The third slot carries the total row count, and the leaf refs follow from the fourth slot
    // on.
    std::vector<std::uint64_t> root = {0, tagged(1), tagged(rows)};
    for (std::uint64_t first = 0; first < rows; first += 256) {
        // The last leaf takes what is left: 10,000 rows make 39 full leaves and one of 16, and
        // 30,000 make 117 full ones and one of 48.
        const std::uint64_t n = std::min<std::uint64_t>(256, rows - first);
        root.push_back(leaf(b, n, column(first, n)));
    }
    return b.array(root, has_refs | inner);
}

// The tables refer to each other, so the formulas must agree: set r lists maps 3r to 3r + 2, and
// map r belongs to set r / 3. Set 5 lists 15, 16 and 17, and 17 / 3 gives 5 again.
std::vector<std::uint8_t> synthetic(std::uint64_t sets) {
    RealmBuilder b;
    const std::uint64_t maps = sets * 3;
    const auto set_root = clustered(b, sets, [&](std::uint64_t first, std::uint64_t n) {
        // The leading -1 gives seconds one entry more than nanos, so the leaf's row i has its
        // seconds at i + 1 but its nanos at i.
        std::vector<std::int64_t> ids, seconds = {-1}, nanos;
        std::vector<std::uint64_t> lists;
        for (std::uint64_t r = first; r < first + n; ++r) {
            ids.push_back(std::int64_t(1000000 + r));
            seconds.push_back(std::int64_t(1700000000 + r));
            nanos.push_back(std::int64_t(r % 1000) * 1000);
            lists.push_back(b.signed_array({std::int64_t(3 * r), std::int64_t(3 * r + 1), std::int64_t(3 * r + 2)}));
        }
        // The order here must match the column order given to modern_file. DateAdded is one column
        // made of two arrays, hence the extra array of refs.
        return std::vector<std::uint64_t>{b.signed_array(ids), b.array({b.signed_array(seconds), b.signed_array(nanos)}, has_refs),
                                          b.array(lists, has_refs)};
    });
    const auto map_root = clustered(b, maps, [&](std::uint64_t first, std::uint64_t n) {
        std::vector<std::optional<std::string>> names, md5s;
        std::vector<double> stars;
        std::vector<std::uint64_t> owner;
        for (std::uint64_t r = first; r < first + n; ++r) {
            names.push_back(fmt::format("Difficulty {}", r % 3));
            // The product is computed in 64 bits and cannot wrap for these row numbers, so each
            // map gets its own hash; row 1 gives 9e3779b1 after 24 zeros.
            md5s.push_back(fmt::format("{:032x}", r * 2654435761u));
            stars.push_back(double(r % 700) / 100);
            // Stored links are the set's row plus one, because 0 means no link: map 7 stores 3 for
            // set 2.
            owner.push_back(r / 3 + 1);
        }
        return std::vector<std::uint64_t>{b.short_strings(names), b.short_strings(md5s), b.doubles(stars), b.array(owner)};
    });
    // The closing list of each table has one entry per column, 0 where there is no link. Beatmaps
    // names 2, the number given to class_Beatmap, and BeatmapSet names 1.
    return modern_file(b, {
        {"class_BeatmapSet", {{"OnlineID", 0}, {"DateAdded", 8, true}, {"Beatmaps", 12, false, true}}, set_root, 1, {0, 0, 2}},
        {"class_Beatmap", {{"DifficultyName", 2, true}, {"MD5Hash", 2, true}, {"StarRating", 10}, {"BeatmapSet", 12, true}},
         map_root, 2, {0, 0, 0, 1}},
    });
}

// The same tables as `synthetic`, as a legacy file in leaves of 1000.
std::vector<std::uint8_t> synthetic_legacy(std::uint64_t sets) {
    using dornlet::ColumnType;
    using dornlet::Value;
    RealmBuilder b;
    LegacyWriter w(b);
    const std::uint64_t maps = sets * 3;
    std::vector<Value> ids, added, beatmaps, names, md5s, stars, owner;
    for (std::uint64_t r = 0; r < sets; ++r) {
        ids.push_back(Value::integer(std::int64_t(1000000 + r)));
        const std::int64_t seconds = std::int64_t(1700000000 + r);
        // Seconds are split into whole days and the rest of the day: 1,700,000,000 becomes day
        // 19,675 and second 80,000.
        added.push_back(Value::timestamp({seconds / 86400, std::uint32_t(seconds % 86400), std::uint32_t(r % 1000) * 1000}));
        beatmaps.push_back(Value::link_list({{1, 3 * r}, {1, 3 * r + 1}, {1, 3 * r + 2}}));
    }
    for (std::uint64_t r = 0; r < maps; ++r) {
        names.push_back(Value::string(fmt::format("Difficulty {}", r % 3)));
        md5s.push_back(Value::string(fmt::format("{:032x}", r * 2654435761u)));
        stars.push_back(Value::float64(double(r % 700) / 100));
        // Unlike in the modern layout, the row is given without the added one, and the table is
        // its position in the list passed to the writer, counted from 0.
        owner.push_back(Value::link({0, r / 3}));
    }
    return w.file({
        {"class_BeatmapSet",
         {{"OnlineID", ColumnType::Int}, {"DateAdded", ColumnType::Timestamp, 16}, {"Beatmaps", ColumnType::LinkList, 0, 1}},
         {ids, added, beatmaps}},
        {"class_Beatmap",
         {{"DifficultyName", ColumnType::String, 16}, {"MD5Hash", ColumnType::String, 16}, {"StarRating", ColumnType::Double},
          {"BeatmapSet", ColumnType::Link, 0, 0}},
         {names, md5s, stars, owner}},
    });
}

void BM_RealClientRealm(benchmark::State& state) {
    const std::filesystem::path path = LUMO_FIXTURES_DIR "/mezleca-osu-stuff/data/lazer/client.realm";
    if (!std::filesystem::exists(path)) {
        state.SkipWithError("fixture missing");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        auto opened = dornlet::realm::open(path);
        rows = read_everything(std::move(*opened));
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RealClientRealm)->Unit(benchmark::kMillisecond);

void BM_Synthetic10000Sets(benchmark::State& state) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(synthetic(10000));
    std::size_t rows = 0;
    for (auto _ : state) rows = read_everything(*dornlet::realm::open_bytes(bytes));
    // Should read 40,000, for 10,000 sets and 30,000 maps; the legacy benchmark must show the same
    // count for the times to be comparable.
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(bytes->size()) / (1 << 20);
}
BENCHMARK(BM_Synthetic10000Sets)->Unit(benchmark::kMillisecond);

void BM_Synthetic10000SetsFormat9(benchmark::State& state) {
    auto bytes = std::make_shared<const std::vector<std::uint8_t>>(synthetic_legacy(10000));
    std::size_t rows = 0;
    for (auto _ : state) rows = read_everything(*dornlet::realm::open_bytes(bytes));
    state.counters["rows"] = double(rows);
    state.counters["file_MiB"] = double(bytes->size()) / (1 << 20);
}
BENCHMARK(BM_Synthetic10000SetsFormat9)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
