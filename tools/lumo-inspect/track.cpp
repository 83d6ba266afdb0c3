// lumo-inspect track SETID [--sha2 KEY] [--source lazer|stable] [--start MS]: plays the set as
// the controller does (path cache first, else the library of the source) on a private copy of
// the application data folder, with the renderer replaced by a recorder. Prints `route`
// ("cache" or "library"), `load` (the line sent), `track` (the "wall://track" payload) and
// `path_cache` (the set's entry afterwards, or null); on failure the error text, exit 1.

#include "tools/lumo-inspect/command.hpp"
#include "tools/lumo-inspect/controller_sandbox.hpp"

#include "src/ctl/play_track.hpp"
#include "src/ctl/track_ref.hpp"
#include "src/path_cache/path_cache.hpp"
#include "src/path_cache/path_cache_json.hpp"

#include <charconv>

namespace {

std::optional<float> parse_ms(const std::string& text) {
    float value = 0.0f;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

int run_track(inspect::Args args) {
    static const inspect::Command self{"track", "SETID [--sha2 KEY] [--source lazer|stable] [--start MS]", run_track};
    if (args.empty() || args[0].starts_with("--")) return inspect::usage(self);
    lumo::QueueEntry track;
    track.set_id = args[0];
    std::optional<std::string> source;
    float start = 0.0f;
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return inspect::usage(self);
        const std::string& value = args[i + 1];
        if (args[i] == "--sha2") {
            track.sha2 = value;
        } else if (args[i] == "--source" && (value == "lazer" || value == "stable")) {
            source = value;
        } else if (args[i] == "--start") {
            const auto ms = parse_ms(value);
            if (!ms) return inspect::usage(self);
            start = *ms;
        } else {
            return inspect::usage(self);
        }
    }

    std::string error;
    auto sandbox = inspect::ControllerSandbox::open(error);
    if (!sandbox) return inspect::fail(error);
    if (source) {
        std::lock_guard lock(sandbox->app().state().settings_lock);
        sandbox->app().state().settings.source = *source;
    }

    const auto route = lumo::ctl::play_track_routed(sandbox->app(), track, start);
    if (!route) return inspect::fail(route.error().root());

    inspect::Json out = inspect::Json::object();
    out["route"] = *route == lumo::ctl::TrackRoute::cache ? "cache" : "library";
    const auto sent = sandbox->sent();
    out["load"] = sent.empty() ? inspect::Json(nullptr) : inspect::Json(sent.back());
    const auto tracks = sandbox->emitted(lumo::ctl::track_host_event);
    out["track"] = tracks.empty() ? inspect::Json(nullptr) : inspect::Json::parse(tracks.back());
    inspect::Json entry = nullptr;
    if (auto cached = lumo::path_cache::get(track.set_id)) {
        lumo::path_cache::Map one;
        one.assign(track.set_id, std::move(*cached));
        entry = inspect::Json::parse(lumo::path_cache::serialize(one)).begin().value();
    }
    out["path_cache"] = std::move(entry);
    return inspect::print(out);
}

const inspect::Registration track_registration{
    "track", "SETID [--sha2 KEY] [--source lazer|stable] [--start MS]", run_track};

} // namespace
