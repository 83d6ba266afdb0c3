#pragma once
// What the path cache keeps per beatmap set: each difficulty's .osu path and, for sets in the
// osu!lazer store, the set's files, so that a track starts without loading a whole library.

#include "src/protocol/vfile.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumo {

struct CachedDiff {
    std::string sha2;
    std::string name;
    double star = 0.0;
    double length_ms = 0.0;
    std::string osu_path;

    friend bool operator==(const CachedDiff&, const CachedDiff&) = default;
};

struct CachedSet {
    std::vector<CachedDiff> diffs;
    std::optional<std::vector<VFile>> manifest;  // osu!lazer sets only

    friend bool operator==(const CachedSet&, const CachedSet&) = default;
};

namespace path_cache {

// Set key to entry, osu!lazer and osu!stable sets alike, in the order the entries were written:
// the file's member order, a replaced entry moving to the end. The first entry is thus the
// one written longest ago, which is the one a full cache gives up.
class Map {
public:
    using Entry = std::pair<std::string, CachedSet>;

    const CachedSet* find(std::string_view key) const;
    // Replaces the key's entry, or adds one, at the end.
    void assign(std::string key, CachedSet set);
    bool erase(std::string_view key);
    void erase_first();

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    const std::vector<Entry>& entries() const { return entries_; }

    // Builds a map from entries that may repeat a key; the last value of a key wins, at its place.
    static Map from_entries(std::vector<Entry> entries);

    friend bool operator==(const Map&, const Map&) = default;

private:
    std::vector<Entry> entries_;
};

} // namespace path_cache
} // namespace lumo
