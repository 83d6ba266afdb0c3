// Writes small client.realm files in osu!lazer's table layout, as seeds for fuzzing the
// library load:
//   lumo_lazer_load_seeds DIR
// Each file is written under its name in DIR.

#include "src/tests/lazer_library_fake.hpp"

#include <filesystem>
#include <fstream>
#include <iostream>

namespace {

using lumo::testing::FakeLazer;
using dornlet::Value;

// Keeps order and repeats, so the "a", "b", "a" given by every_rule() goes into its cell with the
// duplicate intact.
Value md5_list(std::vector<std::string> items) {
    std::vector<Value> out;
    for (auto& item : items) out.push_back(Value::string(item));
    return Value::list(out);
}

// Sets that take every branch of the set rules, a few collections and skins.
FakeLazer every_rule() {
    FakeLazer f;
    const auto meta = f.metadata("Foo", "Song", "", "mapper");
    const auto diff = f.difficulty(9.5f, 4.0f, 8.0f, 6.0f);
    f.set(1, {f.usage("a.osu", "osu1")}, {f.beatmap({"osu1", 0, "A", "md5a", meta, diff, 7})},
          {{"DeletePending", Value::boolean(true)}});
    f.set(2, {f.usage("t.osu", "tai2")}, {f.beatmap({"tai2", 1, "T", "m", meta, {}, 0})});
    // The hash "nofile" of the third beatmap matches none of the set's four usages, while the
    // other two beatmaps each match one.
    f.set(3, {f.usage("x.osu", "osu3"), f.usage("m.osu", "man3"), f.usage("bg.jpg", "jpg3"), f.usage("v.mp4", "mp43")},
          {f.beatmap({"osu3", 0, "X", "md5x", meta, diff, 3}), f.beatmap({"man3", 2, "M", "m", meta, {}, 0}),
           f.beatmap({"nofile", 0, "Gone", "g", {}, {}, 0})});
    // The writer turns 19723 days and 0 seconds into 19723 * 86400 = 1704067200 seconds and keeps
    // the 123456789 nanoseconds in an array of their own.
    f.set(-1, {f.usage("o.osu", "osu6")}, {f.beatmap({"osu6", 0, "O", "md5o", {}, {}, -1})},
          {{"DateAdded", Value::timestamp({19723, 0, 123456789})}});
    auto& collections = f.tables[FakeLazer::Collections];
    collections.add({{"Name", Value::string("first")}, {"BeatmapMD5Hashes", md5_list({"a", "b", "a"})}});
    collections.add({{"Name", Value::string("")}, {"BeatmapMD5Hashes", md5_list({"c"})}});
    // Added last, although library::order_collections() puts this name first, so ordering the
    // collections has to move it.
    collections.add({{"Name", Value::string("Favourites")}, {"BeatmapMD5Hashes", md5_list({"d"})}});
    auto& skins = f.tables[FakeLazer::Skins];
    skins.add({{"Name", Value::string("zeta")}, {"Files", FakeLazer::links(FakeLazer::Usages, {f.usage("skin.ini", "ini1")})}});
    skins.add({{"Name", Value::string("no ini")}, {"Files", FakeLazer::links(FakeLazer::Usages, {f.usage("a.png", "png2")})}});
    return f;
}

// Links that point past their tables' last rows.
FakeLazer dangling_links() {
    FakeLazer f;
    // 40 and 41 stand where every_rule() passes the rows it got from metadata() and difficulty();
    // no such rows are added here.
    f.set(5, {f.usage("a.osu", "osu5")}, {f.beatmap({"osu5", 0, "A", "m", 40, 41, 5})});
    f.set(6, {200}, {300});
    return f;
}

// A failed open leaves the stream in a failed state and write() then does nothing, so the one test
// at the end covers both steps. The folder must exist already, as ofstream creates none.
bool write(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

} // namespace

// Returns 2 for a wrong argument count and 1 at the first seed that cannot be written; seeds
// written before that stay in DIR.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lumo_lazer_load_seeds DIR\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    // The table is renamed, not removed: links name their target by its position in the table
    // list, and those positions must not shift.
    FakeLazer no_skins;
    no_skins.tables[FakeLazer::Skins].name = "class_Skins";
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> seeds = {
        {"lazer-every-rule", every_rule().bytes()},
        {"lazer-empty-tables", FakeLazer().bytes()},
        {"lazer-dangling-links", dangling_links().bytes()},
        {"lazer-no-skin-table", no_skins.bytes()},
    };
    for (const auto& [name, bytes] : seeds) {
        if (!write(dir / name, bytes)) {
            std::cerr << "cannot write " << (dir / name).string() << '\n';
            return 1;
        }
    }
    return 0;
}
