/*
 * Compares queue entries with a set and difficulty, and converts them to and from their saved
 * form.
 */
#include "src/playlist/queue_entry.hpp"

namespace lumo {

bool matches(const QueueEntry& entry, std::string_view set_id, const std::optional<std::string>& sha2) {
    if (entry.set_id != set_id) return false;
    // A missing difficulty on either side matches any, so only two differing keys fail.
    return !entry.sha2 || !sha2 || *entry.sha2 == *sha2;
}

// Advances the caller's counter, so each entry gets its own qid and later additions continue from
// there.
std::vector<QueueEntry> queue_entries_from_saved(std::span<const SavedTrack> saved, std::uint64_t& next_qid) {
    std::vector<QueueEntry> entries;
    entries.reserve(saved.size());
    for (const auto& track : saved) {
        entries.push_back({track.set_id, track.title, track.artist, track.sha2, next_qid++, track.length_ms, track.mods});
    }
    return entries;
}

SavedTrack to_saved_track(const QueueEntry& entry) {
    return {entry.set_id, entry.sha2, entry.mods, entry.title, entry.artist, entry.length_ms};
}

} // namespace lumo
