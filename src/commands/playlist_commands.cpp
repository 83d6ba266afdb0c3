#include "src/commands/playlist_commands.hpp"

#include "src/commands/playback_commands.hpp"
#include "src/commands/reply.hpp"
#include "src/commands/set_lookup.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/ctl/playlist_save.hpp"
#include "src/protocol/json_writer.hpp"

#include <mutex>
#include <utility>
#include <vector>

namespace lumo::commands {
namespace {

std::optional<double> target_star_of(ctl::WallState& state) {
    std::lock_guard settings_lock(state.settings_lock);
    return state.settings.target_star;
}

// One edit under the playlist lock, then the playlist saved, whether or not it changed.
template <class Edit>
std::string edit_and_save(Call& call, Edit&& edit) {
    auto& state = call.app.state();
    {
        std::lock_guard playlist_lock(state.playlist_lock);
        edit(state.playlist);
    }
    ctl::persist_playlist(call.app);
    return std::string(null_reply);
}

struct Row {
    std::string_view sha2;
    std::string_view title;
    std::string_view artist;
    std::string_view diff;
    double star = 0.0;
    double length_ms = 0.0;
};

void write_row(protocol::JsonWriter& json, const QueueEntry& entry, const Row& row, bool current) {
    json.raw("{");
    json.key("qid", true);
    json.number(entry.qid);
    json.key("setId", false);
    json.string(entry.set_id);
    json.key("sha2", false);
    json.string(row.sha2);
    json.key("mods", false);
    json.number(entry.mods);
    json.key("locked", false);
    json.boolean(entry.sha2.has_value());
    json.key("title", false);
    json.string(row.title);
    json.key("artist", false);
    json.string(row.artist);
    json.key("diff", false);
    json.string(row.diff);
    json.key("star", false);
    json.number(row.star);
    json.key("lengthMs", false);
    json.number(row.length_ms);
    json.key("current", false);
    json.boolean(current);
    json.raw("}");
}

// The row of an entry as it stands, without a library.
Row row_of_entry(const QueueEntry& entry) {
    return {entry.sha2 ? std::string_view(*entry.sha2) : std::string_view(), entry.title, entry.artist, {}, 0.0,
            entry.length_ms};
}

Row row_of_set(const QueueEntry& entry, const LibrarySet& set, std::optional<double> target_star) {
    Row row = row_of_entry(entry);
    row.title = set.title_unicode.empty() ? set.title : set.title_unicode;
    row.artist = set.artist_unicode.empty() ? set.artist : set.artist_unicode;
    if (const auto* diff = difficulty_shown(set, entry.sha2, target_star)) {
        row.sha2 = diff->sha2;
        row.diff = diff->name;
        row.star = diff->star_rating;
        row.length_ms = diff->length_ms;
    }
    return row;
}

// The difficulty an added entry fixes: the key given, else the rule's pick for `target`.
std::optional<std::string> fixed_sha2(const LibrarySet& set, const std::optional<std::string>& sha2,
                                      std::optional<double> target) {
    if (sha2) return sha2;
    if (const auto* diff = difficulty_by_target(set, target)) return diff->sha2;
    return std::nullopt;
}

} // namespace

std::string queue_items_json(const Playlist& playlist, const Library* library, std::optional<double> target_star) {
    SetIndex sets;
    if (library) sets = index_sets_by_id(*library);
    const auto& entries = playlist.entries();
    const auto& order = playlist.order();
    // A current entry outside the order (another source's) marks no row.
    const auto now = playlist.current();
    const std::optional<std::uint64_t> current_qid = now ? std::optional(now->qid) : std::nullopt;

    std::string out;
    // About what a row with its texts takes: the page lists thousands of entries.
    out.reserve(order.size() * 256);
    protocol::JsonWriter json(out);
    json.raw("[");
    bool first = true;
    for (const auto index : order) {
        const QueueEntry& entry = entries[index];
        Row row;
        if (library) {
            const auto set = sets.find(entry.set_id);
            if (set == sets.end()) continue;
            row = row_of_set(entry, *set->second, target_star);
        } else {
            row = row_of_entry(entry);
        }
        if (!first) json.raw(",");
        first = false;
        write_row(json, entry, row, current_qid == entry.qid);
    }
    json.raw("]");
    return out;
}

Result<std::string> playlist_clear(Call& call, const Arguments&) {
    // The renderer is not told: a track that plays goes on playing.
    return edit_and_save(call, [](Playlist& playlist) { playlist.clear(); });
}

Result<std::string> playlist_remove(Call& call, const Arguments& args) {
    const auto qid = args.get<std::uint64_t>(0);
    return edit_and_save(call, [qid](Playlist& playlist) { playlist.remove(qid); });
}

Result<std::string> playlist_remove_batch(Call& call, const Arguments& args) {
    const auto& qids = args.get<std::vector<std::uint64_t>>(0);
    return edit_and_save(call, [&qids](Playlist& playlist) { playlist.remove_batch(qids); });
}

Result<std::string> playlist_reorder(Call& call, const Arguments& args) {
    const auto from = args.get<std::uint64_t>(0);
    const auto to = args.get<std::uint64_t>(1);
    // The page counts rows of its listing, which are places of the play order: entries another
    // source's library holds are in the list but not in the listing.
    return edit_and_save(call, [from, to](Playlist& playlist) { playlist.reorder_places(from, to); });
}

Result<std::string> playlist_add(Call& call, const Arguments& args) {
    const auto& set_id = args.get<std::string>(0);
    const auto sha2 = args.optional<std::string>(1);
    const auto mods = args.get<std::uint32_t>(2);
    // The add dialog's own choice for this one addition, when the page sent one (null the
    // hardest, -1 the easiest); a double-click sends none and the setting decides.
    const bool target_given = args.present(3);
    const auto target = args.optional<double>(3);
    auto& state = call.app.state();

    struct Added {
        bool appended = false;
        std::optional<QueueEntry> changed_current;
    };
    auto added = call.runtime.run_blocking([&]() -> Result<Added> {
        const auto library = library_of_source(call.app);
        if (!library) return std::unexpected(library.error());
        const auto target_star = target_star_of(state);
        const LibrarySet* set = find_set(**library, set_id);
        if (!set) return fail(std::string(set_not_found_text));
        auto fixed = fixed_sha2(*set, sha2, target_given ? target : target_star);
        auto texts = queue_entry_for_set(*set, fixed, target_star);

        Added result;
        std::lock_guard playlist_lock(state.playlist_lock);
        result.appended = state.playlist.add(set_id, std::move(fixed), mods, std::move(texts.title),
                                             std::move(texts.artist), texts.length_ms);
        if (!result.appended) {
            auto current = state.playlist.current();
            if (current && current->set_id == set_id) result.changed_current = std::move(current);
        }
        return result;
    });
    if (!added) return std::unexpected(std::move(added.error()));
    if (!*added) return std::unexpected(std::move(added->error()));

    ctl::persist_playlist(call.app);
    // The renderer plays the current entry again with its new mods and difficulty; a failed
    // reload is the command's error, the change stays made and saved.
    if ((*added)->changed_current) {
        if (auto reloaded = reload_current_entry(call, *(*added)->changed_current); !reloaded) {
            return std::unexpected(reloaded.error());
        }
    }
    return std::string((*added)->appended ? "true" : "false");
}

Result<std::string> playlist_add_batch(Call& call, const Arguments& args) {
    const auto& items = args.get<std::vector<BatchAdd>>(0);
    auto& state = call.app.state();

    struct Outcome {
        std::uint64_t appended = 0;
        bool any_found = false;
    };
    auto outcome = call.runtime.run_blocking([&]() -> Result<Outcome> {
        const auto library = library_of_source(call.app);
        if (!library) return std::unexpected(library.error());
        const auto target_star = target_star_of(state);
        const SetIndex sets = index_sets_by_id(**library);

        Outcome result;
        // One lock for the whole batch: the page sees it added whole or not yet.
        std::lock_guard playlist_lock(state.playlist_lock);
        for (const auto& item : items) {
            const auto set = sets.find(item.set_id);
            if (set == sets.end()) continue;
            result.any_found = true;
            auto fixed = fixed_sha2(*set->second, item.sha2, item.target);
            auto texts = queue_entry_for_set(*set->second, fixed, target_star);
            result.appended += state.playlist.add(item.set_id, std::move(fixed), item.mods, std::move(texts.title),
                                                  std::move(texts.artist), texts.length_ms);
        }
        return result;
    });
    if (!outcome) return std::unexpected(std::move(outcome.error()));
    if (!*outcome) return std::unexpected(std::move(outcome->error()));
    // Never a reload here, also when an item changed the current entry.
    if ((*outcome)->any_found) ctl::persist_playlist(call.app);
    return std::to_string((*outcome)->appended);
}

Result<std::string> queue(Call& call, const Arguments&) {
    auto& state = call.app.state();
    auto rows = call.runtime.run_blocking([&] {
        const auto target_star = target_star_of(state);
        // Listing never loads: before the first load the entries speak for themselves.
        const SharedLibrary library = ctl::cached_library(call.app);
        std::lock_guard playlist_lock(state.playlist_lock);
        return queue_items_json(state.playlist, library.get(), target_star);
    });
    if (!rows) return std::unexpected(std::move(rows.error()));
    return std::move(*rows);
}

} // namespace lumo::commands
