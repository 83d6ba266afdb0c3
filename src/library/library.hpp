#pragma once
// The beatmap library of one source (osu!lazer or osu!stable) as its loader builds it: sets with
// their difficulties and files, the user's collections and, for osu!lazer, the installed skins.
// A loaded library is never changed; it is replaced whole by the next load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo {

// One file of a set or skin.
struct SetFile {
    std::string filename;  // relative to the set folder; osu!lazer names may hold forward slashes
    std::string hash;      // file-store key; empty for osu!stable
    std::uint64_t size = 0;

    friend bool operator==(const SetFile&, const SetFile&) = default;
};

// One difficulty.
struct LibraryBeatmap {
    std::string sha2;  // key within its set; names the .osu file
    std::string md5;
    std::string name;
    std::string ruleset;
    double star_rating = 0.0;
    double length_ms = 0.0;
    double ar = 0.0;
    double cs = 0.0;
    double od = 0.0;
    double hp = 0.0;
    double bpm = 0.0;
    std::int64_t online_id = 0;  // 0 or less: none

    friend bool operator==(const LibraryBeatmap&, const LibraryBeatmap&) = default;
};

// One beatmap set.
struct LibrarySet {
    std::string id;  // unique within one library
    std::int64_t online_id = 0;
    std::int64_t date_added_ms = 0;
    std::string artist;
    std::string artist_unicode;
    std::string title;
    std::string title_unicode;
    std::string creator;
    std::string tags;
    std::string source;
    std::optional<std::string> root;  // the set folder; osu!stable only
    bool sb_video = false;
    std::vector<LibraryBeatmap> beatmaps;
    std::vector<SetFile> files;

    friend bool operator==(const LibrarySet&, const LibrarySet&) = default;
};

struct Collection {
    std::string name;
    std::vector<std::string> md5s;  // each once, in first-occurrence order

    friend bool operator==(const Collection&, const Collection&) = default;
};

// One osu!lazer skin; its files hold a skin.ini.
struct LazerSkin {
    std::string id;
    std::string name;
    std::string creator;
    std::vector<SetFile> files;

    friend bool operator==(const LazerSkin&, const LazerSkin&) = default;
};

struct Library {
    std::vector<LibrarySet> sets;
    std::vector<Collection> collections;
    std::vector<LazerSkin> skins;  // always empty for osu!stable

    friend bool operator==(const Library&, const Library&) = default;
};

// The loaded library as every reader gets it: shared, and read-only once built, so threads may
// read it without a lock while the next load builds its replacement.
using SharedLibrary = std::shared_ptr<const Library>;

inline SharedLibrary share(Library library) { return std::make_shared<const Library>(std::move(library)); }

} // namespace lumo
