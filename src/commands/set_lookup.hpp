#pragma once
// Finding sets and difficulties of the loaded library for the queue commands: sets by id (the
// first of an id wins, as a walk from the start would find it) and a set's difficulty by its
// own key or by the target-star rule.

#include "src/library/library.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace lumo::commands {

// The sets of one library by id. It points into the library: keep the library alive with it.
using SetIndex = std::unordered_map<std::string_view, const LibrarySet*>;
SetIndex index_sets_by_id(const Library& library);

// The first set with the id; none when the library has no such set.
const LibrarySet* find_set(const Library& library, std::string_view set_id);

// The set's first difficulty with the key; none for no key or a key the set lacks.
const LibraryBeatmap* difficulty_by_sha2(const LibrarySet& set, const std::optional<std::string>& sha2);

// The difficulty the target-star rule picks; none only for a set without difficulties, which
// a loaded library never holds.
const LibraryBeatmap* difficulty_by_target(const LibrarySet& set, std::optional<double> target);

// The set's difficulty with the key, else the rule's pick.
const LibraryBeatmap* difficulty_shown(const LibrarySet& set, const std::optional<std::string>& sha2,
                                       std::optional<double> target);

} // namespace lumo::commands
