#include "src/path_cache/cached_set.hpp"

#include <algorithm>
#include <unordered_set>

namespace lumo::path_cache {

const CachedSet* Map::find(std::string_view key) const {
    for (const auto& [k, set] : entries_) {
        if (k == key) return &set;
    }
    return nullptr;
}

void Map::assign(std::string key, CachedSet set) {
    erase(key);
    entries_.emplace_back(std::move(key), std::move(set));
}

bool Map::erase(std::string_view key) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) return false;
    entries_.erase(it);
    return true;
}

void Map::erase_first() {
    if (!entries_.empty()) entries_.erase(entries_.begin());
}

Map Map::from_entries(std::vector<Entry> entries) {
    // One pass from the end keeps each key's last value; a file written elsewhere may be large,
    // so no entry is searched for.
    std::unordered_set<std::string_view> seen;
    std::vector<bool> keep(entries.size(), false);
    for (std::size_t i = entries.size(); i-- > 0;) keep[i] = seen.insert(entries[i].first).second;
    Map map;
    map.entries_.reserve(seen.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (keep[i]) map.entries_.push_back(std::move(entries[i]));
    }
    return map;
}

} // namespace lumo::path_cache
