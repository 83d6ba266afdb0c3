#pragma once
// The playlist commands' tests: the real osu!stable folder as the library, the commands run
// through the dispatcher against an App whose renderer is a recorder, and the playlist written
// as letters (A is the first of `sets`, B the second...) so a row of a table reads at a glance.

#include "src/commands/dispatch.hpp"
#include "src/ctl/library_cache.hpp"
#include "src/tests/commands_support.hpp"
#include "src/tests/ctl_play_support.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lumo::commands::test {

// The text as a JSON string; set ids and difficulty keys need no escapes.
inline std::string json_text(std::string_view text) { return "\"" + std::string(text) + "\""; }

inline Settings stable_settings() {
    Settings settings = Settings::defaults();
    settings.source = "stable";
    return settings;
}

struct QueueWorld {
    ctl::test::PlayWorld world;
    ctl::test::RecordedApp recorded;
    Runtime runtime;
    SharedLibrary library;
    std::vector<std::string> sets;  // letters' set ids: A, B, C...

    explicit QueueWorld(Settings settings = stable_settings(),
                        ctl::test::PlayWorld::Data data = ctl::test::PlayWorld::Data::read_only)
        : world(data), recorded(std::move(settings)) {
        auto loaded = ctl::load_library(*recorded.app, "stable", false);
        EXPECT_TRUE(loaded.has_value()) << (loaded ? "" : loaded.error().message());
        if (loaded) library = *loaded;
        // Sorted, so letters name the same sets whatever order the database lists them in.
        if (library) {
            for (const auto& set : library->sets) sets.push_back(set.id);
            std::ranges::sort(sets);
        }
        forget_saves();
    }

    ctl::App& app() { return *recorded.app; }
    ctl::WallState& state() { return recorded.app->state(); }

    Answer call(std::string_view name, std::string_view args = "{}") {
        Replies replies;
        invoke(recorded.app, runtime, name, args, "main", replies.make());
        if (!replies.wait_count(1)) return rejected("no reply in time");
        return replies.answers().front();
    }

    const LibrarySet& set(char letter) const {
        const auto& id = sets.at(static_cast<std::size_t>(letter - 'A'));
        return *std::ranges::find_if(library->sets, [&](const LibrarySet& s) { return s.id == id; });
    }
    std::string id(char letter) const { return sets.at(static_cast<std::size_t>(letter - 'A')); }
    char letter_of(std::string_view set_id) const {
        const auto it = std::ranges::find(sets, set_id);
        return it == sets.end() ? '?' : static_cast<char>('A' + (it - sets.begin()));
    }

    // The playlist as restored from a saved list of these letters (qids 1, 2, ... in that order).
    void fill(std::string_view letters, PlayMode mode = PlayMode::list_order, std::uint64_t pos = 0) {
        std::vector<SavedTrack> saved;
        for (const char c : letters) saved.push_back({c == '?' ? "gone" : id(c), std::nullopt, 0, "", "", 0.0});
        std::lock_guard lock(state().playlist_lock);
        state().playlist.restore(saved, mode, pos);
    }
    // The same restored beside the loaded library, as a renderer restart restores it: lower-case
    // letters are another source's sets ("other x"), kept in the list out of the play order.
    void fill_beside(std::string_view letters, std::uint64_t pos = 0) {
        std::vector<SavedTrack> saved;
        for (const char c : letters) {
            const bool other = c >= 'a' && c <= 'z';
            saved.push_back({other ? std::string("other ") + c : id(c), std::nullopt, 0, "", "", 0.0});
        }
        std::lock_guard lock(state().playlist_lock);
        state().playlist.restore(saved, PlayMode::list_order, pos, std::span<const LibrarySet>(library->sets));
    }
    // The whole list, in list order, as those letters.
    std::string list() {
        std::lock_guard lock(state().playlist_lock);
        std::string out;
        for (const auto& entry : state().playlist.entries()) out += list_letter(entry.set_id);
        return out;
    }
    char list_letter(std::string_view set_id) const {
        return set_id.starts_with("other ") ? set_id.back() : letter_of(set_id);
    }
    // The name of the set's difficulty with the key; the key itself when the set has none.
    std::string diff_name(char letter, const std::string& key) const {
        if (letter == '?') return key;
        for (const auto& b : set(letter).beatmaps) {
            if (b.sha2 == key) return b.name;
        }
        return key;
    }
    // The key of the set's difficulty with the name.
    std::string key(char letter, std::string_view name) const {
        for (const auto& b : set(letter).beatmaps) {
            if (b.name == name) return b.sha2;
        }
        ADD_FAILURE() << "no difficulty " << name << " in " << id(letter);
        return {};
    }

    // The play order as letters, with the current entry in brackets: "A[B]C".
    std::string order() {
        std::lock_guard lock(state().playlist_lock);
        const auto& playlist = state().playlist;
        std::string out;
        for (std::size_t place = 0; place < playlist.order().size(); ++place) {
            const char c = letter_of(playlist.entries()[playlist.order()[place]].set_id);
            if (place == playlist.pos()) {
                out += '[';
                out += c;
                out += ']';
            } else {
                out += c;
            }
        }
        return out;
    }
    // The current entry moved to the first place of the play order, the order unchanged.
    void to_first_place() {
        std::lock_guard lock(state().playlist_lock);
        while (state().playlist.pos() != 0) state().playlist.step_back();
    }
    std::optional<QueueEntry> current() {
        std::lock_guard lock(state().playlist_lock);
        return state().playlist.current();
    }

    // settings.json removed, so that whether a command wrote it shows.
    void forget_saves() { std::filesystem::remove(world.app_data() / Settings::file_name); }
    bool saved() const { return std::filesystem::exists(world.app_data() / Settings::file_name); }

    // Each line the renderer was sent, shortly: "load B@0 mods=0 key=…", "seek 0", "pause".
    std::vector<std::string> sent() {
        std::vector<std::string> out;
        for (const auto& line : recorded.sent()) {
            const auto command = Command::deserialize(line);
            if (!command) {
                out.push_back("unreadable " + line);
            } else if (const auto* load = command->get_if<Command::Load>()) {
                const auto path = std::filesystem::path(load->path);
                const char letter = letter_of(path.parent_path().filename().string());
                out.push_back(std::string("load ") + letter + "@" + std::to_string(static_cast<long>(load->start)) +
                              " mods=" + std::to_string(load->mods) + " " + diff_name(letter, path.filename().string()));
            } else if (const auto* seek = command->get_if<Command::Seek>()) {
                out.push_back("seek " + std::to_string(static_cast<long>(seek->ms)));
            } else if (command->get_if<Command::Pause>()) {
                out.push_back("pause");
            } else if (command->get_if<Command::Resume>()) {
                out.push_back("resume");
            } else {
                out.push_back(line);
            }
        }
        return out;
    }
};

} // namespace lumo::commands::test
