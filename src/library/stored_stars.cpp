/*
 * Gathers star ratings in two passes. The rows of the lazer realm come first and also fill a map
 * from MD5 to store file; the records of the optional osu!.db are then joined to those files
 * through that map, so the passes cannot be swapped. An error in either database fails the whole
 * call, and the ratings gathered so far are dropped with it.
 */
#include "src/library/stored_stars.hpp"

#include "dornlet/realm.hpp"
#include "platform/sys/file.hpp"
#include "src/lazer/lazer_db.hpp"
#include "src/lazer/row_values.hpp"
#include "src/stable/osu_db.hpp"

#include <unordered_map>

namespace lumo::library {

Result<std::vector<StoredStars>> stored_star_ratings(const std::filesystem::path& lazer_dir,
                                                     const std::filesystem::path& osu_db) {
    auto realm = dornlet::realm::open(lazer_dir / "client.realm");
    if (!realm) return fail("cannot open client.realm: " + realm.error().display());
    auto group = dornlet::realm::into_group(std::move(*realm));
    if (!group) return fail("cannot read client.realm: " + group.error().display());
    lazer::LazerDb db(std::move(*group));
    constexpr std::string_view columns[] = {"Ruleset", "Hash", "MD5Hash", "DifficultyName", "StarRating"};
    // These index the cells of a row, so they must keep the order of `columns`.
    enum : std::size_t { ruleset, hash_cell, md5, name, stars };
    auto rows = lazer::table_rows(db, "class_Beatmap", columns);
    if (!rows) return std::unexpected(std::move(rows.error()));

    std::vector<StoredStars> out;
    std::unordered_map<std::string, std::filesystem::path> by_md5;
    for (const auto& row : *rows) {
        if (lazer::ruleset_short_name(db, row[ruleset]) != "osu") continue;
        const std::string hash = lazer::text_or_empty(row[hash_cell]);
        // The folder prefixes below take two characters. A row skipped here adds nothing to
        // `by_md5` either.
        if (hash.size() < 2) continue;
        // The store files each under its SHA-256: files/a/ab/abcdef...
        const auto file = lazer_dir / "files" / hash.substr(0, 1) / hash.substr(0, 2) / hash;
        // When two rows share an MD5, the later one's file stands.
        by_md5[lazer::text_or_empty(row[md5])] = file;
        out.push_back({"lazer", lazer::text_or_empty(row[name]), file, 0, lazer::double_or_zero(row[stars])});
    }

    if (osu_db.empty()) return out;
    auto bytes = sys::read_file(osu_db);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    auto stable = stable::read_osu_db(*bytes);
    if (!stable) return std::unexpected(std::move(stable.error()));
    for (const auto& b : stable->beatmaps) {
        if (b.mode != 0 || !b.md5) continue;
        const auto file = by_md5.find(*b.md5);
        if (file == by_md5.end()) continue;
        // One record gives one result for each stored mod combination, and none when the list is
        // empty.
        for (const auto& s : b.star_ratings[static_cast<std::size_t>(stable::Mode::osu)])
            out.push_back({"stable", b.difficulty.value_or(""), file->second, static_cast<std::uint32_t>(s.mods), s.rating});
    }
    return out;
}

} // namespace lumo::library
