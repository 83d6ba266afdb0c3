/*
 * Builds a client.realm image in memory for the load tests. The constructor lays out the tables,
 * then the row helpers append rows and return row numbers for later calls to link to. Rows are
 * therefore made from the bottom up: files and metadata first, then beatmaps, then the set that
 * joins them. When the rows are in, bytes turns the tables into a file image.
 */
#pragma once
// A client.realm in osu!lazer's table layout, filled row by row: sets, their difficulties,
// metadata and files, collections and skins.

#include "src/tests/lazer_realm_writer.hpp"

#include <optional>
#include <string>
#include <vector>

namespace lumo::testing {

class FakeLazer {
public:
    // Each value is the position of its table in tables and also the table number written into
    // links, so both lists must keep the same order. A table inserted in only one of them would
    // make links point at the wrong table.
    enum Table : std::uint64_t { Sets, Collections, Skins, Beatmaps, Rulesets, Difficulties, Metadata, Users, Usages, Files };

    struct Beatmap {
        std::string hash;
        std::uint64_t ruleset = 0;  // a row of Rulesets: 0 osu, 1 taiko, 2 mania
        std::string name;
        std::string md5;
        // Left unset, this and the next field add no link cell to the row, which differs from a
        // link to row 0.
        std::optional<std::uint64_t> metadata;
        std::optional<std::uint64_t> difficulty;
        std::int64_t online_id = 0;
    };

    FakeLazer() {
        using T = ColumnType;
        // Column order matters for the sets: the size test keeps the first three columns and
        // erases the rest, so DeletePending, Files and Beatmaps have to stay in front.
        tables = {
            {"class_BeatmapSet", {{"DeletePending", T::Bool}, {"Files", T::LinkList, Usages}, {"Beatmaps", T::LinkList, Beatmaps},
                                  {"ID", uuid_type}, {"OnlineID", T::Int}, {"DateAdded", T::Timestamp}}},
            {"class_BeatmapCollection", {{"Name", T::String}, {"BeatmapMD5Hashes", T::String, 0, true}}},
            {"class_Skin", {{"DeletePending", T::Bool}, {"Files", T::LinkList, Usages}, {"ID", uuid_type},
                            {"Name", T::String}, {"Creator", T::String}}},
            {"Beatmap", {{"Hash", T::String}, {"Ruleset", T::Link, Rulesets}, {"Difficulty", T::Link, Difficulties},
                         {"MD5Hash", T::String}, {"DifficultyName", T::String}, {"StarRating", T::Double},
                         {"Length", T::Double}, {"BPM", T::Double}, {"OnlineID", T::Int}, {"Metadata", T::Link, Metadata}}},
            {"Ruleset", {{"ShortName", T::String}}},
            {"BeatmapDifficulty", {{"ApproachRate", T::Float}, {"CircleSize", T::Float},
                                   {"OverallDifficulty", T::Float}, {"DrainRate", T::Float}}},
            {"BeatmapMetadata", {{"Artist", T::String}, {"Title", T::String}, {"ArtistUnicode", T::String},
                                 {"TitleUnicode", T::String}, {"Author", T::Link, Users}, {"Tags", T::String},
                                 {"Source", T::String}}},
            {"RealmUser", {{"Username", T::String}}},
            {"RealmNamedFileUsage", {{"Filename", T::String}, {"File", T::Link, Files}}},
            {"File", {{"Hash", T::String}}},
        };
        // These become rows 0, 1 and 2, the numbers Beatmap::ruleset uses.
        for (const char* name : {"osu", "taiko", "mania"}) tables[Rulesets].add({{"ShortName", Value::string(name)}});
    }

    static Value link(Table table, std::uint64_t row) { return Value::link({table, row}); }
    // Keeps the order and any repeats of rows; the load tests check the order of files and
    // beatmaps that comes from it.
    static Value links(Table table, const std::vector<std::uint64_t>& rows) {
        std::vector<dornlet::Link> out;
        for (auto r : rows) out.push_back({table, r});
        return Value::link_list(out);
    }

    // The File row comes first because the usage links to its number. A hash used twice gets two
    // File rows.
    std::uint64_t usage(const std::string& filename, const std::string& hash) {
        const auto file = tables[Files].add({{"Hash", Value::string(hash)}});
        return tables[Usages].add({{"Filename", Value::string(filename)}, {"File", link(Files, file)}});
    }

    // TitleUnicode is always written empty, so a title_unicode in the loaded set has to come from
    // Title.
    std::uint64_t metadata(const std::string& artist, const std::string& title, const std::string& artist_unicode,
                           const std::string& creator) {
        const auto user = tables[Users].add({{"Username", Value::string(creator)}});
        return tables[Metadata].add({{"Artist", Value::string(artist)}, {"Title", Value::string(title)},
                                     {"ArtistUnicode", Value::string(artist_unicode)}, {"TitleUnicode", Value::string("")},
                                     {"Author", link(Users, user)}, {"Tags", Value::string("tag")},
                                     {"Source", Value::string("src")}});
    }

    std::uint64_t difficulty(float ar, float cs, float od, float hp) {
        return tables[Difficulties].add({{"ApproachRate", Value::float32(ar)}, {"CircleSize", Value::float32(cs)},
                                         {"OverallDifficulty", Value::float32(od)}, {"DrainRate", Value::float32(hp)}});
    }

    std::uint64_t beatmap(const Beatmap& b) {
        std::vector<std::pair<std::string, Value>> cells = {
            {"Hash", Value::string(b.hash)}, {"Ruleset", link(Rulesets, b.ruleset)}, {"MD5Hash", Value::string(b.md5)},
            {"DifficultyName", Value::string(b.name)}, {"StarRating", Value::float64(5.25)},
            {"Length", Value::float64(90000)}, {"BPM", Value::float64(180)}, {"OnlineID", Value::integer(b.online_id)}};
        if (b.metadata) cells.emplace_back("Metadata", link(Metadata, *b.metadata));
        if (b.difficulty) cells.emplace_back("Difficulty", link(Difficulties, *b.difficulty));
        return tables[Beatmaps].add(std::move(cells));
    }

    // The ID starts with ab and ends with the low byte of online_id: 3 ends in 03, -1 in ff, and
    // numbers 256 apart share an ID. A negative online_id writes no OnlineID cell. Extra cells
    // such as DeletePending come in through more.
    std::uint64_t set(std::int64_t online_id, const std::vector<std::uint64_t>& usages,
                      const std::vector<std::uint64_t>& beatmaps, std::vector<std::pair<std::string, Value>> more = {}) {
        std::array<std::uint8_t, 16> id{};
        id[0] = 0xAB;
        id[15] = static_cast<std::uint8_t>(online_id);
        more.emplace_back("Files", links(Usages, usages));
        more.emplace_back("Beatmaps", links(Beatmaps, beatmaps));
        if (online_id >= 0) more.emplace_back("OnlineID", Value::integer(online_id));
        more.emplace_back("ID", Value::uuid(id));
        return tables[Sets].add(std::move(more));
    }

    std::vector<std::uint8_t> bytes(std::size_t padding = 0) const { return write_realm(tables, padding); }

    // Public so that a test can reshape the tables directly: set a row count, erase columns or
    // rename a table.
    std::vector<RealmTable> tables;
};

} // namespace lumo::testing
