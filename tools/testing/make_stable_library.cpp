// make-stable-library OUT --sets N [--strings FILE]: writes an osu!stable folder (osu!.db,
// collection.db, Songs/ with a small .osu file and an image per set, Skins/) that the real loader
// reads, for page tests that need a library of a given size or with given texts. Each line of
// FILE is a text put, in turn, into every text field: titles, artists, creators, tags, sources,
// difficulty names, collection and skin folder names.

#include "src/tests/stable_db_writer.hpp"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace lumo;

// A 1 × 1 PNG: the background of every set.
constexpr unsigned char png[] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
                                 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
                                 0x00, 0x1f, 0x15, 0xc4, 0x89, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x44, 0x41, 0x54, 0x78,
                                 0x9c, 0x63, 0xf8, 0xcf, 0xc0, 0xf0, 0x1f, 0x00, 0x05, 0x00, 0x01, 0xff, 0x89, 0x99,
                                 0x3d, 0x1d, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A file name made of the text: what a folder or file name cannot hold becomes "_".
std::string file_name_of(std::string text) {
    // Turning separators into "_" keeps the result a single path component, so a text such as
    // "a/b" gives "a_b" and not a nested folder.
    for (char& c : text)
        if (c == '/' || c == '\0' || c == '\\') c = '_';
    // These three would name no entry or the folder itself or its parent; the prefix turns them
    // into "_", "_." and "_..".
    if (text.empty() || text == "." || text == "..") text = "_" + text;
    return text;
}

// A stable 32-digit hex key of the bytes (the loader keys difficulties by it, it checks nothing).
std::string key_of(const std::string& bytes, std::uint64_t salt) {
    // Two 64-bit states run over the same bytes with different mixing, and unsigned wrap-around is
    // intended. Equal bytes and salt give the same key on each run. The steps on `a` are
    // reversible, so equal bytes under different salts still end in different keys.
    std::uint64_t a = 1469598103934665603ull ^ salt, b = 1099511628211ull + salt;
    // Read as unsigned, so that bytes above 0x7f, common in UTF-8 texts, are not sign-extended
    // into the 64-bit states.
    for (unsigned char c : bytes) {
        a = (a ^ c) * 1099511628211ull;
        b = (b + c) * 6364136223846793005ull + 1442695040888963407ull;
    }
    // Room for 2 × 16 digits and the closing NUL; the zero padding in the format keeps the length
    // at 32 when a state has leading zeros.
    char out[33];
    std::snprintf(out, sizeof out, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return out;
}

bool write(const fs::path& file, const std::string& bytes) {
    // Binary mode keeps the bytes as given. A failed open also leaves the stream in a failed
    // state, so the result covers a missing folder too.
    std::ofstream out(file, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

int usage() {
    std::fputs("usage: make-stable-library OUT --sets N [--strings FILE]\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const fs::path out = argv[1];
    long sets = -1;
    std::vector<std::string> texts;
    // Flags are read in pairs after OUT. A flag left without its value ends the loop unread and is
    // caught by the parity check below: `OUT --sets 3 --strings` makes argc 5, which is odd.
    for (int i = 2; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--sets") {
            char* end = nullptr;
            sets = std::strtol(argv[i + 1], &end, 10);
            // The upper bound also keeps the ids in 32 bits: the last of 1000000 sets has id
            // 1099999, and its beatmap id is 10999990. A number too large for `long` comes back
            // clamped and fails the same bound.
            if (!end || *end != '\0' || sets < 0 || sets > 1000000) return usage();
        } else if (flag == "--strings") {
            std::ifstream in(argv[i + 1], std::ios::binary);
            if (!in) {
                std::fprintf(stderr, "make-stable-library: cannot read %s\n", argv[i + 1]);
                return 1;
            }
            for (std::string line; std::getline(in, line);) {
                // Accepts files with CRLF line ends; blank lines are dropped, so no text in the
                // list is empty.
                if (!line.empty() && line.back() == '\r') line.pop_back();
                if (!line.empty()) texts.push_back(line);
            }
        } else {
            return usage();
        }
    }
    if (sets < 0 || (argc % 2) != 0) return usage();
    // Without a file every field tells what it is.
    const bool own_texts = !texts.empty();
    // The list must not stay empty, because `text` takes an index modulo its size. `own_texts` is
    // read before this line adds the default.
    if (!own_texts) texts.push_back("Lumo");
    const auto text = [&](long n, const char* what) {
        return texts[static_cast<std::size_t>(n) % texts.size()] + (own_texts ? "" : std::string(" ") + what);
    };

    std::error_code ec;
    fs::create_directories(out / "Songs", ec);
    fs::create_directories(out / "Skins", ec);
    if (ec) {
        std::fprintf(stderr, "make-stable-library: cannot make %s: %s\n", out.c_str(), ec.message().c_str());
        return 1;
    }
    stable::OsuDb db;
    db.version = 20250107;
    db.player_name = "lumo";
    for (long s = 0; s < sets; ++s) {
        const std::int32_t set_id = static_cast<std::int32_t>(100000 + s);
        // Each field starts one text further on, so neighbouring fields differ and a text moves
        // through the fields from set to set. With three texts, set 4 takes its title from index
        // 1, its artist from 2 and its creator from 0.
        const std::string title = text(s, "title"), artist = text(s + 1, "artist"), creator = text(s + 2, "creator");
        const std::string version = text(s + 3, "difficulty"), source = text(s + 4, "source"), tags = text(s + 5, "tags");
        // The id in front keeps folders distinct when texts repeat.
        const std::string folder = file_name_of(std::to_string(set_id) + " " + artist + " - " + title);
        const std::string osu_name = file_name_of(artist + " - " + title + " (" + creator + ") [" + version + "].osu");
        std::ostringstream osu;
        osu << "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\nPreviewTime: 1000\nMode: 0\n\n"
            << "[Metadata]\nTitle:" << title << "\nTitleUnicode:" << title << "\nArtist:" << artist
            << "\nArtistUnicode:" << artist << "\nCreator:" << creator << "\nVersion:" << version
            << "\nSource:" << source << "\nTags:" << tags << "\nBeatmapID:" << set_id * 10 << "\nBeatmapSetID:" << set_id
            << "\n\n[Difficulty]\nHPDrainRate:5\nCircleSize:4\nOverallDifficulty:7\nApproachRate:8\n"
            << "SliderMultiplier:1.4\nSliderTickRate:1\n\n[Events]\n0,0,\"bg.png\",0,0\n\n"
            << "[TimingPoints]\n0,500,4,2,0,100,1,0\n\n[HitObjects]\n256,192,1000,1,0,0:0:0:0:\n";
        const fs::path dir = out / "Songs" / folder;
        fs::create_directories(dir, ec);
        if (ec || !write(dir / osu_name, osu.str()) ||
            !write(dir / "bg.png", std::string(reinterpret_cast<const char*>(png), sizeof png))) {
            std::fprintf(stderr, "make-stable-library: cannot write set %ld\n", s);
            return 1;
        }
        stable::OsuDbBeatmap b;
        b.artist = artist;
        b.artist_unicode = artist;
        b.title = title;
        b.title_unicode = title;
        b.creator = creator;
        b.difficulty = version;
        b.audio_file = "audio.mp3";
        // Not an MD5 of the file, only a key in its shape. Collections refer to difficulties by
        // this value, so they copy it from the row and don't compute it again.
        b.md5 = key_of(osu.str(), static_cast<std::uint64_t>(s));
        b.osu_file = osu_name;
        b.ranked_status = 4;
        b.hit_circles = 1;
        b.approach_rate = 8;
        b.circle_size = 4;
        b.hp_drain = 5;
        b.overall_difficulty = 7;
        b.slider_velocity = 1.4;
        // Ratings climb by 0.1 from 1.0 to 7.9 and start over after 70 sets; set 75 gets 1.5.
        b.star_ratings[0] = {stable::StarRating{0, 1.0 + static_cast<double>(s % 70) / 10.0}};
        b.drain_time_s = 1;
        b.total_time_ms = 2000;
        b.preview_time_ms = 1000;
        b.timing_points = {stable::TimingPoint{500, 0, true}};
        b.beatmap_id = set_id * 10;
        b.beatmap_set_id = set_id;
        b.source = source;
        b.tags = tags;
        b.folder_name = folder;
        b.stack_leniency = 0.7f;
        db.beatmaps.push_back(std::move(b));
    }
    db.folder_count = static_cast<std::int32_t>(sets);

    stable::CollectionDb collections;
    collections.version = 20250107;
    // At most the first eight texts get a collection and a skin folder, however long the file is.
    for (std::size_t c = 0; c < texts.size() && c < 8; ++c) {
        stable::StoredCollection collection;
        collection.name = texts[c];
        // Steps through the sets whose title is this text: with ten texts, collection 2 holds sets
        // 2, 12, 22 and so on. A text beyond the last set leaves its collection empty.
        for (std::size_t i = c; i < db.beatmaps.size(); i += texts.size()) collection.md5s.push_back(db.beatmaps[i].md5);
        collections.collections.push_back(std::move(collection));
        fs::create_directories(out / "Skins" / file_name_of(texts[c]), ec);
    }
    // The databases come last, once the set folders they name are on disk; a failure in an earlier
    // set returns before either is written.
    if (!write(out / "osu!.db", testing::osu_db_bytes(db)) ||
        !write(out / "collection.db", testing::collection_db_bytes(collections))) {
        std::fprintf(stderr, "make-stable-library: cannot write the databases in %s\n", out.c_str());
        return 1;
    }
    return 0;
}
