#pragma once
// One entry of the play queue: a beatmap set with the user's own mods and, when chosen, its own
// difficulty.

#include "src/settings/settings.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lumo {

struct QueueEntry {
    std::string set_id;
    std::string title;
    std::string artist;
    std::optional<std::string> sha2;  // none: the difficulty is chosen each time it is played
    std::uint64_t qid = 0;            // unique while the process runs; never saved
    double length_ms = 0.0;
    std::uint32_t mods = 0;

    friend bool operator==(const QueueEntry&, const QueueEntry&) = default;
};

// An entry matches a reference when the set ids are equal and, unless either has no sha2, the
// sha2 are equal too.
bool matches(const QueueEntry& entry, std::string_view set_id, const std::optional<std::string>& sha2);

// The saved list as entries, in order, taking qids from `next_qid` on (which grows by one each).
std::vector<QueueEntry> queue_entries_from_saved(std::span<const SavedTrack> saved, std::uint64_t& next_qid);

SavedTrack to_saved_track(const QueueEntry& entry);

} // namespace lumo
