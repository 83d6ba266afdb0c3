/*
 * Keeps a play queue as a list of entries plus a separate order of indices into that list, so that
 * shuffling or leaving entries out does not disturb the list. A step moves a place through the
 * order and returns a copy of the entry there. An entry that a library sync leaves out of the
 * order can stay current by its qid, which then takes precedence over the place. Edits that shift
 * list indices must also bring the playable flags, the order, the place and the set lookup into
 * line before they return.
 */
#include "src/playlist/playlist.hpp"

#include "platform/sys/log.hpp"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <unordered_set>

namespace lumo {
namespace {

// Also replaces a zero seed in the constructor, since a xorshift state of zero yields zero for
// ever.
constexpr std::uint64_t seed_before_1970 = 0x9E3779B97F4A7C15ull;
constexpr std::uint64_t xorshift_multiplier = 0x2545F4914F6CDD1Dull;

} // namespace

std::uint64_t Playlist::clock_seed() {
    const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    const std::uint64_t n = ns < 0 ? seed_before_1970 : static_cast<std::uint64_t>(ns);
    const auto pid = static_cast<std::uint64_t>(::getpid());
    // The process id lands in the upper half, so two processes started at the same instant get
    // different seeds. The final OR keeps the result non-zero even if the XOR cancels out.
    return (n ^ (pid << 32)) | 1;
}

Playlist::Playlist(std::uint64_t seed) : shuffle_state_(seed != 0 ? seed : seed_before_1970) {}

// Relies on pos_ being below the order's size whenever the order is not empty, which is why each
// edit of the order resets or clamps it. An outside qid that is no longer listed falls through to
// the order.
std::optional<QueueEntry> Playlist::current() const {
    if (outside_) {
        if (const auto index = index_of_qid(*outside_)) return entries_[*index];
    }
    if (order_.empty()) return std::nullopt;
    return entries_[order_[pos_]];
}

std::optional<std::size_t> Playlist::index_of_qid(std::uint64_t qid) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& e) { return e.qid == qid; });
    if (it == entries_.end()) return std::nullopt;
    return static_cast<std::size_t>(it - entries_.begin());
}

// Must run after order_ holds the returning entry, because place_of_index answers 0 for an index
// it cannot find. An entry still not playable leaves outside_ set, so a later call can try again.
void Playlist::return_outside_entry() {
    if (!outside_) return;
    const auto index = index_of_qid(*outside_);
    if (!index) {
        outside_.reset();
        return;
    }
    if (!playable_[*index]) return;
    outside_.reset();
    pos_ = place_of_index(*index);
}

std::uint64_t Playlist::next_random() {
    std::uint64_t x = shuffle_state_;
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    // The state is stored before the multiplication: the product is only the output and never
    // feeds the next step.
    shuffle_state_ = x;
    return x * xorshift_multiplier;
}

void Playlist::fisher_yates(std::vector<std::uint64_t>& order) {
    // Without this return an empty order would make size() - 1 wrap round to a huge index.
    if (order.size() <= 1) return;
    for (std::size_t j = order.size() - 1; j >= 1; --j) {
        // Draws from the places 0 to j, j included, so an element may stay where it is. With three
        // elements, j = 2 picks among three places and j = 1 among two, which is two draws.
        const std::uint64_t k = next_random() % (static_cast<std::uint64_t>(j) + 1);
        std::swap(order[j], order[static_cast<std::size_t>(k)]);
    }
}

void Playlist::avoid_first(std::vector<std::uint64_t>& order, const std::optional<QueueEntry>& avoid) const {
    // shuffle takes any n, so the first index may lie past the end of the list and must be checked
    // before it is used.
    if (!avoid || order.size() < 2 || order[0] >= entries_.size()) return;
    if (matches(entries_[order[0]], avoid->set_id, avoid->sha2)) std::swap(order[0], order[1]);
}

std::vector<std::uint64_t> Playlist::shuffle(std::size_t n, const QueueEntry* avoid) {
    std::vector<std::uint64_t> order(n);
    std::iota(order.begin(), order.end(), std::uint64_t{0});
    if (n <= 1) return order;
    fisher_yates(order);
    avoid_first(order, avoid ? std::optional<QueueEntry>(*avoid) : std::nullopt);
    return order;
}

// The result is ascending by construction. The binary searches in add and restore depend on that.
std::vector<std::uint64_t> Playlist::playable_identity() const {
    std::vector<std::uint64_t> order;
    order.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (playable_[i]) order.push_back(i);
    }
    return order;
}

// Compares set and difficulty rather than qid and takes the first match in play order. The
// fallback 0 is also the value pos_ has for an empty order.
std::uint64_t Playlist::place_of(const std::optional<QueueEntry>& entry) const {
    if (!entry) return 0;
    for (std::size_t place = 0; place < order_.size(); ++place) {
        if (matches(entries_[order_[place]], entry->set_id, entry->sha2)) return place;
    }
    return 0;
}

std::uint64_t Playlist::place_of_index(std::uint64_t index) const {
    const auto it = std::find(order_.begin(), order_.end(), index);
    return it == order_.end() ? 0 : static_cast<std::uint64_t>(it - order_.begin());
}

void Playlist::rebuild_set_index() {
    first_of_set_.clear();
    first_of_set_.reserve(entries_.size());
    // try_emplace keeps the index already stored, so a set listed twice maps to its first entry.
    for (std::size_t i = 0; i < entries_.size(); ++i) first_of_set_.try_emplace(entries_[i].set_id, i);
}

void Playlist::set_mode(PlayMode mode) {
    // Copied before the order is replaced, since pos_ means nothing in the new order until
    // place_of has found the entry again.
    const auto kept = current();
    mode_ = mode;
    order_ = playable_identity();
    if (mode == PlayMode::random) fisher_yates(order_);
    pos_ = place_of(kept);
}

std::optional<QueueEntry> Playlist::step_forward() {
    if (outside_) {
        // From a track outside the order the order plays from its start.
        outside_.reset();
        pos_ = 0;
        if (order_.empty()) return std::nullopt;
        return current();
    }
    if (order_.empty()) return std::nullopt;
    // With three entries, place 2 becomes 3, reaches the size and wraps to 0. Only this wrap in
    // random draws a new order; other steps walk the existing one.
    if (++pos_ >= order_.size()) {
        pos_ = 0;
        if (mode_ == PlayMode::random) {
            // Read from the old order before it is replaced, so that avoid_first can keep this
            // entry from playing twice running.
            const QueueEntry last = entries_[order_.back()];
            auto order = playable_identity();
            fisher_yates(order);
            avoid_first(order, last);
            order_ = std::move(order);
        }
    }
    return current();
}

std::optional<QueueEntry> Playlist::advance() {
    // Tested before stepping, so with an empty order an entry outside it stays current here,
    // whereas step_forward would drop it.
    if (order_.empty() || mode_ == PlayMode::single_loop) return std::nullopt;
    return step_forward();
}

std::optional<QueueEntry> Playlist::step_back() {
    const bool outside = outside_.has_value();
    outside_.reset();
    if (order_.empty()) return std::nullopt;
    // From outside the order, as from place 0, the step lands on the last place: with four entries
    // that is place 3.
    pos_ = outside || pos_ == 0 ? order_.size() - 1 : pos_ - 1;
    return current();
}

bool Playlist::find(std::string_view set_id, const std::optional<std::string>& sha2) {
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // Entries out of the order are skipped, because place_of_index would give 0 for them and
        // make the wrong entry current.
        if (playable_[i] && matches(entries_[i], set_id, sha2)) {
            outside_.reset();
            pos_ = place_of_index(i);
            return true;
        }
    }
    return false;
}

bool Playlist::add(std::string_view set_id, std::optional<std::string> sha2, std::uint32_t mods, std::string title,
                   std::string artist, double length_ms) {
    if (const auto found = index_of_set(set_id)) {
        QueueEntry& entry = entries_[*found];
        entry.sha2 = std::move(sha2);
        entry.mods = mods;
        entry.title = std::move(title);
        entry.artist = std::move(artist);
        entry.length_ms = length_ms;
        // An entry the last library lacked is wanted again: it rejoins the play order, at its
        // list place outside `random`.
        if (!playable_[*found]) {
            playable_[*found] = 1;
            if (mode_ == PlayMode::random) {
                order_.push_back(*found);
            } else {
                // Outside random the order is ascending, so a binary search gives the place that
                // keeps it so.
                const auto at = std::lower_bound(order_.begin(), order_.end(), std::uint64_t{*found});
                const auto place = static_cast<std::uint64_t>(at - order_.begin());
                // With an empty order, or with the current entry outside it, pos_ is 0 but marks
                // no entry that has to be followed.
                const bool had_current = !order_.empty() && !outside_;
                order_.insert(at, *found);
                // An insertion at or before the current place pushes the current entry one along.
                // With order {0, 2} and pos_ 1, index 1 joins at place 1, giving {0, 1, 2}, and
                // pos_ becomes 2.
                if (had_current && place <= pos_) ++pos_;
            }
            return_outside_entry();
        }
        return false;
    }
    const std::size_t index = entries_.size();
    entries_.push_back({std::string(set_id), std::move(title), std::move(artist), std::move(sha2), next_qid_++,
                        length_ms, mods});
    playable_.push_back(1);
    // The new index is higher than those already listed, so appending it also keeps an ascending
    // order ascending.
    order_.push_back(index);
    first_of_set_.emplace(entries_.back().set_id, index);
    return true;
}

void Playlist::remove(std::uint64_t qid) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [&](const QueueEntry& e) { return e.qid == qid; });
    if (it == entries_.end()) return;
    const auto index = static_cast<std::uint64_t>(it - entries_.begin());
    if (outside_ == qid) outside_.reset();
    entries_.erase(it);
    playable_.erase(playable_.begin() + static_cast<std::ptrdiff_t>(index));

    const auto at = std::find(order_.begin(), order_.end(), index);
    if (at != order_.end()) {
        const auto place = static_cast<std::uint64_t>(at - order_.begin());
        order_.erase(at);
        // Removing an earlier place pulls the current entry back by one. Removing the current
        // entry itself leaves pos_ alone, so its successor becomes current.
        if (place < pos_) --pos_;
    }
    // Indices behind the erased entry move down with the list: erasing list index 1 turns the
    // order {2, 0, 1} into {1, 0}.
    for (auto& i : order_) {
        if (i > index) --i;
    }
    // Needed when the last place was both current and removed: the entry before it becomes
    // current, or pos_ is 0 if none is left.
    if (pos_ >= order_.size()) pos_ = order_.empty() ? 0 : order_.size() - 1;
    rebuild_set_index();
}

void Playlist::remove_batch(std::span<const std::uint64_t> qids) {
    if (qids.empty() || entries_.empty()) return;
    const std::unordered_set<std::uint64_t> gone(qids.begin(), qids.end());
    if (outside_ && gone.contains(*outside_)) outside_.reset();

    constexpr auto removed = static_cast<std::uint64_t>(-1);
    // Maps old list indices to new ones, with the largest 64-bit value marking a removed entry. Of
    // four entries with index 1 removed, the map is {0, removed, 1, 2}.
    std::vector<std::uint64_t> renumbered(entries_.size(), removed);
    std::uint64_t next = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (!gone.contains(entries_[i].qid)) renumbered[i] = next++;
    }
    // No qid named a listed entry, so the order and the place are left as they are.
    if (next == entries_.size()) return;

    const std::uint64_t before = std::min<std::uint64_t>(pos_, order_.size());
    std::uint64_t removed_before = 0;
    std::vector<std::uint64_t> order;
    order.reserve(order_.size());
    for (std::size_t place = 0; place < order_.size(); ++place) {
        const std::uint64_t now = renumbered[order_[place]];
        if (now == removed) {
            if (place < before) ++removed_before;
        } else {
            order.push_back(now);
        }
    }
    order_ = std::move(order);
    // Only removals before the current place count. With pos_ 3 and places 0 and 2 removed, pos_
    // becomes 1; if the current entry goes too, the next survivor takes that place.
    pos_ = before - removed_before;
    if (pos_ >= order_.size()) pos_ = order_.empty() ? 0 : order_.size() - 1;

    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (renumbered[i] == removed) continue;
        // Compacts in place, since kept never passes i. The test avoids moving an entry onto
        // itself.
        if (kept != i) {
            entries_[kept] = std::move(entries_[i]);
            playable_[kept] = playable_[i];
        }
        ++kept;
    }
    entries_.resize(kept);
    playable_.resize(kept);
    rebuild_set_index();
}

void Playlist::reorder(std::size_t from, std::size_t to) {
    const std::size_t n = entries_.size();
    if (from == to || from >= n || to >= n) return;
    // The invariants make every index of the order name an entry; should that ever fail, the
    // move is refused rather than leaving an order that names the wrong entries.
    if (std::any_of(order_.begin(), order_.end(), [&](std::uint64_t i) { return i >= n; })) {
        log::error("lumo::ctl", "order/tracks 失配");
        return;
    }
    // Taken before the rotation, after which the indices in order_ would name other entries.
    const auto kept = current();
    // Applied alike to the entries and their flags so the two stay parallel. The entries between
    // the two indices shift by one: moving index 0 to 2 turns {a, b, c, d} into {b, c, a, d}.
    const auto shift = [&](auto& list) {
        const auto f = list.begin() + static_cast<std::ptrdiff_t>(from);
        const auto t = list.begin() + static_cast<std::ptrdiff_t>(to);
        if (from < to) {
            std::rotate(f, f + 1, t + 1);
        } else {
            std::rotate(t, f, f + 1);
        }
    };
    shift(entries_);
    shift(playable_);
    rebuild_set_index();

    if (mode_ == PlayMode::random) {
        // The same sequence of entries, each under its new list index.
        for (auto& i : order_) {
            // The moved entry takes its new index and those it passed shift by one the other way.
            // A move from 0 to 2 turns the order {2, 0, 1} into {1, 2, 0}, which names the same
            // entries in the same sequence.
            if (i == from) {
                i = to;
            } else if (from < to && i > from && i <= to) {
                --i;
            } else if (to < from && i >= to && i < from) {
                ++i;
            }
        }
    } else {
        order_ = playable_identity();
    }
    pos_ = place_of(kept);
}

void Playlist::reorder_places(std::uint64_t from, std::uint64_t to) {
    if (from >= order_.size() || to >= order_.size()) return;
    // Moving to the list index of the entry now at the target place puts the moved entry at
    // that place among the entries in the order, whichever way it moves.
    reorder(static_cast<std::size_t>(order_[from]), static_cast<std::size_t>(order_[to]));
}

std::optional<QueueEntry> Playlist::set_mods(std::span<const std::uint64_t> qids, std::uint32_t mods) {
    const auto now = current();
    // One lookup table over the qids avoids scanning the whole list again for each qid given.
    std::unordered_map<std::uint64_t, std::size_t> by_qid;
    by_qid.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) by_qid.try_emplace(entries_[i].qid, i);
    std::optional<QueueEntry> changed_current;
    for (const auto qid : qids) {
        const auto it = by_qid.find(qid);
        if (it == by_qid.end()) continue;
        entries_[it->second].mods = mods;
        // Copied after the write, so the caller receives the new mods; now still holds the old
        // ones.
        if (now && now->qid == qid) changed_current = entries_[it->second];
    }
    return changed_current;
}

Playlist::DifficultyChanges Playlist::set_difficulties(std::span<const DifficultyChange> changes) {
    const auto now = current();
    std::unordered_map<std::uint64_t, std::size_t> by_qid;
    by_qid.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) by_qid.try_emplace(entries_[i].qid, i);
    DifficultyChanges result;
    for (const auto& change : changes) {
        const auto it = by_qid.find(change.qid);
        if (it == by_qid.end()) continue;
        entries_[it->second].sha2 = change.sha2;
        // A qid given twice counts twice, and its later difficulty is the one that stays.
        ++result.changed;
        if (now && now->qid == change.qid) result.current = entries_[it->second];
    }
    return result;
}

void Playlist::update_track_info(std::string_view set_id, std::string_view key, const std::string& title,
                                 const std::string& fallback_title, const std::string& artist, double length_ms) {
    for (QueueEntry& entry : entries_) {
        // An entry fixed to another difficulty is skipped, as what was learnt belongs to key.
        if (entry.set_id != set_id || (entry.sha2 && *entry.sha2 != key)) continue;
        if (!title.empty()) entry.title = title;
        if (entry.title.empty()) entry.title = fallback_title;
        if (!artist.empty()) entry.artist = artist;
        // The comparison is also false for NaN, so such a length leaves the stored one in place.
        if (length_ms > 0.0) entry.length_ms = length_ms;
    }
}

// Changes only the flags. The callers must rebuild order_ afterwards, or it would still follow the
// old ones.
void Playlist::mark_playable(std::span<const LibrarySet> sets) {
    std::unordered_set<std::string_view> ids;
    ids.reserve(sets.size());
    for (const auto& set : sets) ids.insert(set.id);
    for (std::size_t i = 0; i < entries_.size(); ++i) playable_[i] = ids.contains(entries_[i].set_id) ? 1 : 0;
}

void Playlist::sync_with_library(std::span<const LibrarySet> sets) {
    const auto kept = current();
    mark_playable(sets);
    order_ = playable_identity();
    pos_ = 0;
    if (!kept) return;
    // Another source's track plays on after a switch: it stays current, outside the order, so
    // that no entry of this library is marked as playing and switching back finds it again.
    outside_ = kept->qid;
    return_outside_entry();
}

std::vector<QueueEntry> Playlist::snapshot() const {
    std::vector<QueueEntry> out;
    out.reserve(order_.size());
    for (const auto i : order_) out.push_back(entries_[i]);
    return out;
}

// outside_ is not touched: the entry it names is not playable, so it survives and stays current.
void Playlist::clear() {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (playable_[i]) continue;
        if (kept != i) entries_[kept] = std::move(entries_[i]);
        ++kept;
    }
    entries_.resize(kept);
    // Each surviving entry was out of the order, so all the flags are 0.
    playable_.assign(kept, 0);
    order_.clear();
    pos_ = 0;
    rebuild_set_index();
}

void Playlist::restore(std::span<const SavedTrack> saved, PlayMode play_mode, std::uint64_t playlist_pos,
                       std::optional<std::span<const LibrarySet>> library) {
    if (saved.empty()) return;
    mode_ = play_mode;
    outside_.reset();
    // The qid counter runs on from its present value, so qids handed out before the restore are
    // not used again.
    entries_ = queue_entries_from_saved(saved, next_qid_);
    playable_.assign(entries_.size(), 1);
    if (library) mark_playable(*library);
    order_ = playable_identity();
    rebuild_set_index();
    // The list is not empty here, so the subtraction cannot wrap.
    const std::uint64_t saved_index = std::min<std::uint64_t>(playlist_pos, entries_.size() - 1);
    // Searches the ascending order before any shuffle. With saved index 2 and order {0, 3}, it
    // finds place 1, the entry at list index 3; past the last one, the place falls back to 0.
    const auto at = std::lower_bound(order_.begin(), order_.end(), saved_index);
    pos_ = at == order_.end() ? 0 : static_cast<std::uint64_t>(at - order_.begin());
    // Comes last because set_mode reads the current entry through pos_ and follows it into the
    // shuffle.
    if (play_mode == PlayMode::random) set_mode(PlayMode::random);
}

std::vector<SavedTrack> Playlist::to_saved() const {
    std::vector<SavedTrack> out;
    out.reserve(entries_.size());
    for (const auto& entry : entries_) out.push_back(to_saved_track(entry));
    return out;
}

std::uint64_t Playlist::saved_pos() const {
    if (outside_) {
        if (const auto index = index_of_qid(*outside_)) return *index;
    }
    return order_.empty() ? 0 : order_[pos_];
}

std::optional<std::size_t> Playlist::index_of_set(std::string_view set_id) const {
    // The map is keyed by std::string and has no lookup by view, so a temporary string is built.
    const auto it = first_of_set_.find(std::string(set_id));
    if (it == first_of_set_.end()) return std::nullopt;
    return it->second;
}

} // namespace lumo
