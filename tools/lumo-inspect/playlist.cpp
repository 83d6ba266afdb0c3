// lumo-inspect playlist [--settings FILE] [--seed N] [--mode MODE] [--advance K]: the playlist as
// restoring rebuilds it from the saved list of FILE (default: the user's settings.json), with no
// library and nothing played or written; optionally a mode set, then K advances. With --seed the
// output is the same on every run.

#include "tools/lumo-inspect/command.hpp"

#include "platform/sys/paths.hpp"
#include "src/playlist/playlist.hpp"
#include "src/settings/settings.hpp"

#include <charconv>

namespace {

// Reads decimal, or hexadecimal after 0x: "31" and "0x1F" both give 31. The prefix is removed by
// hand because std::from_chars does not accept it.
std::optional<std::uint64_t> parse_number(std::string_view text) {
    int base = 10;
    if (text.starts_with("0x") || text.starts_with("0X")) {
        text.remove_prefix(2);
        base = 16;
    }
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses trailing characters, a minus sign, values above 64 bits and a bare "0x", which is
    // empty once its prefix is gone.
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

inspect::Json entry_json(const lumo::QueueEntry& e) {
    inspect::Json out = inspect::Json::object();
    out["qid"] = e.qid;
    out["set_id"] = e.set_id;
    out["sha2"] = e.sha2 ? inspect::Json(*e.sha2) : inspect::Json(nullptr);
    out["mods"] = e.mods;
    out["title"] = e.title;
    return out;
}

int run_playlist(inspect::Args args) {
    static const inspect::Command self{
        "playlist", "[--settings FILE] [--seed N] [--mode MODE] [--advance K]", run_playlist};
    std::optional<std::string> file;
    std::optional<std::uint64_t> seed;
    std::optional<lumo::PlayMode> mode;
    std::uint64_t advances = 0;
    // Every option takes a value: the loop steps over both.
    for (std::size_t i = 0; i < args.size(); i += 2) {
        // An option at the end with no value gets the usage text, as an unknown option does; a
        // value that cannot be read gets its own message instead.
        if (i + 1 >= args.size()) return inspect::usage(self);
        const std::string& value = args[i + 1];
        if (args[i] == "--settings") {
            file = value;
        } else if (args[i] == "--seed") {
            seed = parse_number(value);
            if (!seed) return inspect::fail("--seed takes a number, not " + value);
        } else if (args[i] == "--mode") {
            mode = lumo::parse_play_mode(value);
            if (!mode) return inspect::fail("--mode takes single_loop, list_order or random, not " + value);
        } else if (args[i] == "--advance") {
            const auto k = parse_number(value);
            if (!k) return inspect::fail("--advance takes a number, not " + value);
            advances = *k;
        } else {
            return inspect::usage(self);
        }
    }

    // These defaults stand unless a file is read below.
    lumo::Settings settings = lumo::Settings::defaults();
    std::filesystem::path path;
    if (file) {
        path = *file;
    } else if (const auto folder = lumo::sys::app_data_dir()) {
        // If the data folder cannot be found, the path stays empty and the check below skips
        // reading.
        path = *folder / lumo::Settings::file_name;
    }
    // Without FILE, a user who has no settings yet has the default (empty) playlist.
    std::error_code ec;
    // A file named with --settings is read without the existence test, so a wrong name is reported
    // as an error and not taken for an empty playlist.
    if (file || (!path.empty() && std::filesystem::exists(path, ec))) {
        auto read = lumo::Settings::read_file(path);
        if (!read) return inspect::fail(read.error().message());
        settings = std::move(*read);
    }

    // Without --seed the clock supplies the seed, so a shuffled order can differ between runs.
    lumo::Playlist playlist(seed ? *seed : lumo::Playlist::clock_seed());
    playlist.restore(settings.playlist, settings.play_mode, settings.playlist_pos);
    // Comes after the restore, so it overrides the saved mode and acts on the restored entries.
    if (mode) playlist.set_mode(*mode);

    // The fields up to "order" are taken before any advance and so describe the starting point;
    // "advances" then holds the steps from there.
    inspect::Json out = inspect::Json::object();
    out["mode"] = std::string(lumo::play_mode_name(playlist.mode()));
    out["pos"] = playlist.pos();
    out["shuffle_state"] = playlist.shuffle_state();
    out["next_qid"] = playlist.next_qid();
    inspect::Json entries = inspect::Json::array();
    for (const auto& e : playlist.entries()) entries.push_back(entry_json(e));
    out["entries"] = std::move(entries);
    out["order"] = playlist.order();
    inspect::Json steps = inspect::Json::array();
    for (std::uint64_t k = 0; k < advances; ++k) {
        // Kept from before the advance: a changed shuffle state afterwards is how a reshuffle
        // during this step is detected.
        const auto state = playlist.shuffle_state();
        const auto next = playlist.advance();
        inspect::Json step = inspect::Json::object();
        // Read after advancing, so it is the position arrived at. qid and set_id are null when
        // advance returns no entry.
        step["pos"] = playlist.pos();
        step["qid"] = next ? inspect::Json(next->qid) : inspect::Json(nullptr);
        step["set_id"] = next ? inspect::Json(next->set_id) : inspect::Json(nullptr);
        step["reshuffled"] = playlist.shuffle_state() != state;
        steps.push_back(std::move(step));
    }
    out["advances"] = std::move(steps);
    return inspect::print(out);
}

// The argument text is repeated in run_playlist's own command; keep the two the same.
const inspect::Registration playlist_registration{
    "playlist", "[--settings FILE] [--seed N] [--mode MODE] [--advance K]", run_playlist};

} // namespace
