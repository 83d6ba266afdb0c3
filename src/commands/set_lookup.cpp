/*
 * Finds sets and difficulties in a loaded library and returns pointers into it, nullptr for a
 * miss. One lookup can walk the sets, while many are better served by building the index once.
 */
#include "src/commands/set_lookup.hpp"

#include "src/ctl/target_star.hpp"

#include <algorithm>
#include <vector>

namespace lumo::commands {

SetIndex index_sets_by_id(const Library& library) {
    SetIndex index;
    index.reserve(library.sets.size());
    // try_emplace leaves an id already present alone, which keeps the index in agreement with
    // find_set. The keys view the sets' own id text.
    for (const auto& set : library.sets) index.try_emplace(set.id, &set);
    return index;
}

const LibrarySet* find_set(const Library& library, std::string_view set_id) {
    const auto it = std::ranges::find_if(library.sets, [&](const LibrarySet& s) { return s.id == set_id; });
    return it == library.sets.end() ? nullptr : &*it;
}

const LibraryBeatmap* difficulty_by_sha2(const LibrarySet& set, const std::optional<std::string>& sha2) {
    if (!sha2) return nullptr;
    const auto it = std::ranges::find_if(set.beatmaps, [&](const LibraryBeatmap& b) { return b.sha2 == *sha2; });
    return it == set.beatmaps.end() ? nullptr : &*it;
}

const LibraryBeatmap* difficulty_by_target(const LibrarySet& set, std::optional<double> target) {
    std::vector<double> stars;
    stars.reserve(set.beatmaps.size());
    // Keeps one rating per difficulty in the same order, because the picked index is used on
    // set.beatmaps.
    for (const auto& b : set.beatmaps) stars.push_back(b.star_rating);
    const auto picked = ctl::pick_by_target_star(stars, target);
    return picked ? &set.beatmaps[*picked] : nullptr;
}

const LibraryBeatmap* difficulty_shown(const LibrarySet& set, const std::optional<std::string>& sha2,
                                       std::optional<double> target) {
    // A missing key and an unknown key both give nullptr and fall through to the target.
    if (const auto* own = difficulty_by_sha2(set, sha2)) return own;
    return difficulty_by_target(set, target);
}

} // namespace lumo::commands
