#pragma once
// The play queue of the control process: the user's list of sets (what is saved), the play order
// (a permutation of the entries that can be played: the list itself, or a shuffle of it in
// `random`), the current place in it and the play mode. It does no locking and no input or
// output: the caller holds the playlist lock around every call, and entries are handed out as
// copies so that the caller can play or save after releasing it.
//
// Entries whose set the last loaded library lacks stay in the list, in their place, but leave
// the play order: switching the source or loading from a drive not yet mounted must not delete
// the user's playlist. They come back when a library that holds them is loaded. Only remove and
// clear delete entries.

#include "src/library/library.hpp"
#include "src/playlist/queue_entry.hpp"
#include "src/settings/settings.hpp"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace lumo {

class Playlist {
public:
    // The start-up seed: the clock's nanoseconds since 1970 (a fixed constant before 1970), XOR
    // the process id shifted left by 32, OR 1.
    static std::uint64_t clock_seed();

    // Empty, `list_order`, `pos` 0, `next_qid` 1; the shuffle generator starts at `seed` (0 is
    // not a state the generator can leave, so it is replaced).
    explicit Playlist(std::uint64_t seed);

    const std::vector<QueueEntry>& entries() const { return entries_; }  // list order
    const std::vector<std::uint64_t>& order() const { return order_; }   // indices into entries()
    std::uint64_t pos() const { return pos_; }
    std::uint64_t shuffle_state() const { return shuffle_state_; }
    std::uint64_t next_qid() const { return next_qid_; }
    PlayMode mode() const { return mode_; }
    // Whether the entry at this list index is in the play order.
    bool playable(std::size_t index) const { return index < playable_.size() && playable_[index] != 0; }

    // A copy of the current entry: the one at `pos` of the play order, or, while the loaded
    // library lacks its set, the one that was current when it left the order; none when there is
    // neither.
    std::optional<QueueEntry> current() const;
    // Whether the current entry stands outside the play order (another source's track plays on
    // after a switch): no listed entry is current then, and a step goes to the order's start.
    bool current_outside_order() const { return outside_.has_value(); }

    // Sets the mode and builds the play order anew (a new shuffle in `random`, also when the mode
    // does not change); the current entry stays current when it can be found again.
    void set_mode(PlayMode mode);

    // A Fisher-Yates shuffle of 0..n-1 driven by xorshift64*; n-1 generator steps, none for
    // n <= 1. When the entry the first element names matches `avoid`, the first two swap. The
    // order is not installed.
    std::vector<std::uint64_t> shuffle(std::size_t n, const QueueEntry* avoid);

    // The next entry when a track ends: none in `single_loop` or when empty. Past the end it
    // wraps to the start, in `random` with a new shuffle that does not begin with the entry
    // that just ended.
    std::optional<QueueEntry> advance();

    // Makes the first entry in list order that matches current; false (nothing changes) when
    // none in the play order does.
    bool find(std::string_view set_id, const std::optional<std::string>& sha2);

    // A set already listed: its entry takes the values and keeps its qid and places; false.
    // Otherwise a new entry is appended to the list and to the play order (after the rest of a
    // shuffle); true.
    bool add(std::string_view set_id, std::optional<std::string> sha2, std::uint32_t mods, std::string title,
             std::string artist, double length_ms);

    void remove(std::uint64_t qid);
    // The same outcome as `remove` of each qid in turn, in one pass.
    void remove_batch(std::span<const std::uint64_t> qids);

    // Moves the entry at list index `from` to list index `to`; nothing when they are equal or
    // either is out of range. The current entry stays current.
    void reorder(std::size_t from, std::size_t to);
    // The same move named by places of the play order, the rows the page lists: the entry at
    // place `from` lands at place `to`; entries outside the play order keep their places beside
    // their neighbours. Nothing when either place is past the end of the order.
    void reorder_places(std::uint64_t from, std::uint64_t to);

    // Gives the entries the mods; a copy of the current entry when its qid was among them.
    std::optional<QueueEntry> set_mods(std::span<const std::uint64_t> qids, std::uint32_t mods);

    // One entry's own difficulty: a key fixes it, none lets it be chosen at play time again.
    struct DifficultyChange {
        std::uint64_t qid = 0;
        std::optional<std::string> sha2;
    };
    struct DifficultyChanges {
        std::size_t changed = 0;            // changes that named an entry
        std::optional<QueueEntry> current;  // the current entry as changed, when it was named
    };
    // Gives the named entries their difficulties, in the order given; unknown qids are skipped.
    DifficultyChanges set_difficulties(std::span<const DifficultyChange> changes);

    // What a track's load learnt of its set: every entry of the set whose sha2 is none or `key`
    // takes the title, artist and length given, each only when it is not empty (0 for the
    // length), so that playing a set on demand, which knows none of them, does not blank the
    // user's entry; an entry still without a title takes `fallback_title`.
    void update_track_info(std::string_view set_id, std::string_view key, const std::string& title,
                           const std::string& fallback_title, const std::string& artist, double length_ms);

    // Brings the play order in line with a freshly loaded library: the entries of its sets, in
    // list order (in every mode, until the order is next built), the current entry found again.
    // A current entry the library lacks stays current outside the order, and is current in it
    // again when a library that holds it is loaded.
    void sync_with_library(std::span<const LibrarySet> sets);

    // Copies of the entries in play order.
    std::vector<QueueEntry> snapshot() const;

    // The place before (the last from 0) in every mode, without reshuffling.
    std::optional<QueueEntry> step_back();
    // The place after, in every mode (`single_loop` too); past the end the start, in `random`
    // with a new shuffle avoiding the entry that stood last.
    std::optional<QueueEntry> step_forward();

    // Deletes the entries of the play order, the ones the page lists; those the library lacks
    // (another source's) stay for when it is loaded again. `next_qid`, the generator and the mode
    // stay.
    void clear();

    // Rebuilds from the saved list: nothing changes for an empty list (its mode included);
    // otherwise fresh qids, the identity order, then a shuffle keeping the current entry current
    // in `random`. With a loaded library only its sets' entries join the order, as after
    // `sync_with_library`. The current entry is the one at list index `playlist_pos` (lowered to
    // the last), or when that one is left out the next one after it that is in the order.
    void restore(std::span<const SavedTrack> saved, PlayMode play_mode, std::uint64_t playlist_pos,
                 std::optional<std::span<const LibrarySet>> library = std::nullopt);

    // The whole list in list order, qids dropped: what settings.json keeps.
    std::vector<SavedTrack> to_saved() const;
    // The list index of the current entry (0 when none), also of one outside the order: the
    // place `restore` makes current again whatever the mode and whichever entries the library
    // lacked.
    std::uint64_t saved_pos() const;

    // The list index of the set's first entry, from the index kept beside the entries.
    std::optional<std::size_t> index_of_set(std::string_view set_id) const;

private:
    std::uint64_t next_random();
    void fisher_yates(std::vector<std::uint64_t>& order);
    void avoid_first(std::vector<std::uint64_t>& order, const std::optional<QueueEntry>& avoid) const;
    std::vector<std::uint64_t> playable_identity() const;
    // Puts in the play order exactly the entries whose set is among `sets`.
    void mark_playable(std::span<const LibrarySet> sets);
    std::uint64_t place_of(const std::optional<QueueEntry>& entry) const;
    std::uint64_t place_of_index(std::uint64_t index) const;
    std::optional<std::size_t> index_of_qid(std::uint64_t qid) const;
    // Makes the entry outside the order current in it again once it is back in the order.
    void return_outside_entry();
    void rebuild_set_index();

    std::vector<QueueEntry> entries_;
    std::vector<std::uint64_t> order_;
    std::uint64_t pos_ = 0;
    // The qid of the current entry while it is outside the order; `pos_` is then 0.
    std::optional<std::uint64_t> outside_;
    std::uint64_t shuffle_state_;
    std::uint64_t next_qid_ = 1;
    PlayMode mode_ = PlayMode::list_order;
    std::vector<std::uint8_t> playable_;  // per list index: in the play order
    std::unordered_map<std::string, std::size_t> first_of_set_;
};

} // namespace lumo
