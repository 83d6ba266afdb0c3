#pragma once
// The one shared state of the control process. Every page command, the tray, the start-up thread
// and the renderer's event pumps reach it through the application handle (app.hpp).
//
// Lock order. Locks are taken only in this order, and no two are held together except as listed:
//   child slot  →  settings  →  library  →  covers
//   - ensure_running holds the child-slot lock for a whole start and takes the settings lock
//     inside it (briefly, twice);
//   - the stdin lock of a RunningChild is taken only inside the child-slot lock (one command
//     line is one uninterrupted write);
//   - set_data_dir holds the settings lock and takes the library lock, then the covers lock.
// The last-event lock, the playlist lock, the self-end lock and the notice lock are always taken
// alone, and
// nothing takes the child-slot lock while holding another lock. The playlist-track flag is one
// atomic value, no lock.

#include "platform/sys/child_process.hpp"
#include "platform/sys/unique_fd.hpp"
#include "src/ctl/self_end_count.hpp"
#include "src/library/library.hpp"
#include "src/playlist/playlist.hpp"
#include "src/protocol/event.hpp"
#include "src/settings/settings.hpp"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace lumo::ctl {

// One started renderer process. Its standard output belongs to its event pump; its standard
// error is ours, so its log lines land on the control process's standard error.
struct RunningChild {
    explicit RunningChild(sys::ChildProcess process) : child(std::move(process)), stdin(std::move(child.stdin_pipe())) {}

    sys::ChildProcess child;
    std::mutex stdin_lock;
    sys::UniqueFd stdin;  // the writer end of the renderer's standard input, under stdin_lock
    // Set by the child's event pump once its output has ended: a renderer the system is ending
    // has closed its pipes before it can be waited for, and must count as gone from then on.
    std::shared_ptr<std::atomic<bool>> output_ended = std::make_shared<std::atomic<bool>>(false);
    // Set before the controller writes `quit` to it or kills it: its end is then no end by itself.
    std::shared_ptr<std::atomic<bool>> stop_asked = std::make_shared<std::atomic<bool>>(false);
};

// The renderer child slot. `closed` is set by the exit handler: from then on no renderer is
// started again, whoever asks.
struct ChildSlot {
    std::unique_ptr<RunningChild> running;
    bool closed = false;
};

// The loaded library and the source text it was loaded for ("stable", or anything else for
// osu!lazer).
struct LoadedLibrary {
    std::string source;
    std::shared_ptr<const Library> library;
};

struct WallState {
    explicit WallState(Settings initial, std::uint64_t playlist_seed = Playlist::clock_seed())
        : settings(std::move(initial)), playlist(playlist_seed) {}

    std::mutex child_lock;
    ChildSlot child;

    std::mutex settings_lock;
    Settings settings;

    // Only `loaded`, `status`, `unloaded` and `exited` are kept here.
    std::mutex last_event_lock;
    std::optional<Event> last_event;

    std::mutex library_lock;
    std::optional<LoadedLibrary> library;

    std::mutex playlist_lock;
    Playlist playlist;

    // Set id to its cover data URL, or none when the set has no cover.
    std::mutex covers_lock;
    std::map<std::string, std::optional<std::string>> covers;

    // Whether the track playing came from the playlist (and its end should advance it).
    std::atomic<bool> playlist_track{false};
    // Whether the track loaded has reached its end with nothing played after it: the play
    // button then plays it again.
    std::atomic<bool> track_ended{false};

    std::mutex self_end_lock;
    SelfEnds self_ends;

    // Whether a tray host shows the tray icon now; empty: a tray is assumed. Set once at start-up,
    // before any command runs, and called on the host's main thread only.
    std::function<bool()> tray_shown;
    bool tray_is_shown() const { return !tray_shown || tray_shown(); }

    // What the page says once at its start: settings.json could not be read and was kept aside.
    // Taken (and so cleared) by the page's first asking.
    std::mutex notice_lock;
    std::optional<std::string> start_notice;
};

} // namespace lumo::ctl
