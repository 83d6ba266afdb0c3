// lumo-inspect playback FILE [--mods BITS] [--speed X] [--offset MS] [--from MS] [--to MS] [--fps N]:
// the renderer's clock and sound scheduler on a silent engine in simulated time, frames at N per
// second with no waiting, the music standing exactly where it should. Prints every sound
// started, every change of a looping sound, every jump of the clock and the end of the track.

#include "platform/audio/null_output.hpp"
#include "platform/sys/private_temp.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/playback_recorder.hpp"
#include "src/wall/sample_key.hpp"
#include "src/wall/wall_app.hpp"
#include "tools/lumo-inspect/command.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace {

// Declared early for the registration, which in turn lets the body find its own usage text among
// the registered commands.
int run_playback(inspect::Args args);

const inspect::Registration playback_registration(
    "playback", "FILE [--mods BITS] [--speed X] [--offset MS] [--from MS] [--to MS] [--fps N]", run_playback);

using lumo::wall::Instant;

// Time that moves only when run_playback advances it, once per frame. Nothing depends on how fast
// the machine runs, so a long track can be simulated without waiting for it.
class SimulatedClock final : public lumo::wall::MonotonicClock {
public:
    Instant now() const override { return now_; }
    void advance(std::chrono::nanoseconds by) { now_ += by; }

private:
    // Begins one hour past the zero instant, so code may subtract up to an hour from it without
    // going below zero.
    Instant now_ = Instant{} + std::chrono::hours(1);
};

// Stands in for the window loop: creating a window fails, and waiting or exiting returns at once,
// so the app cannot block the simulation.
class NoWindows final : public lumo::window::LoopControl {
public:
    lumo::Result<std::shared_ptr<lumo::window::Window>> create_window(const lumo::window::WindowAttributes&) override {
        return lumo::fail("no windows here");
    }
    void wait_until(lumo::window::Clock::time_point) override {}
    void exit() override {}
};

const char* kind_text(lumo::wall::SoundKind kind) {
    switch (kind) {
    case lumo::wall::SoundKind::OneShot: return "hitsound";
    case lumo::wall::SoundKind::Storyboard: return "storyboard";
    case lumo::wall::SoundKind::Loop: return "loop";
    }
    // Reached only by a value outside the three enumerators.
    return "?";
}

// The music as it would play: from the start position at the rate, until the track's length.
class Recorder final : public lumo::wall::PlaybackRecorder {
public:
    // Answers with the position that run_playback stored just before the tick; empty means no
    // music is sounding.
    std::optional<double> music_ms() const override { return music; }
    void sound_started(const lumo::wall::SoundStart& s) override {
        inspect::Json j;
        j["t"] = s.t_ms;
        j["kind"] = kind_text(s.kind);
        // The app is built with a pointer to this recorder, so the link back can be set only
        // afterwards. Until then a sound is recorded without its key.
        if (app != nullptr) {
            // The index means something different for each kind: a hitsound event for OneShot, a
            // looping sound for Loop. Storyboard sounds get neither key nor index.
            if (s.kind == lumo::wall::SoundKind::OneShot) {
                j["key"] = lumo::wall::cache_text(lumo::wall::sample_key_of(app->hitsound_events[s.index]));
                j["time"] = app->hitsound_events[s.index].time;
            } else if (s.kind == lumo::wall::SoundKind::Loop) {
                j["key"] = lumo::wall::cache_text(lumo::wall::sample_key_of(app->looping_sounds[s.index]));
                j["loop"] = s.index;
            }
        }
        j["gain_db"] = s.gain_db;
        j["pan"] = s.pan;
        j["rate"] = s.rate;
        sounds.push_back(std::move(j));
    }
    void loop_changed(const lumo::wall::LoopChange& c) override {
        // Only what differs from the loop's last values: the scheduler restates them every frame.
        auto& last = last_values[{c.loop, c.span}];
        const auto now = std::make_tuple(c.gain_db, c.pan, c.rate);
        // A new loop and span pair starts as an empty optional, which equals no tuple, so its
        // first values are always recorded. After that an exact repeat is dropped: gains of -6,
        // -6, -3 with the same pan and rate give two entries.
        if (last == now) return;
        last = now;
        loop_changes.push_back(inspect::Json{{"t", c.t_ms}, {"loop", c.loop}, {"span", c.span}, {"gain_db", c.gain_db},
                                             {"pan", c.pan}, {"rate", c.rate}});
    }

    const lumo::wall::WallApp* app = nullptr;
    std::optional<double> music;
    inspect::Json sounds = inspect::Json::array();
    inspect::Json loop_changes = inspect::Json::array();
    std::map<std::pair<std::size_t, std::size_t>, std::optional<std::tuple<double, double, double>>> last_values;
};

// Accepts a number only if it fills the whole text and is finite: "1.5" passes, "12ms" stops
// early, and "inf" and "nan" fail the second test. std::stod throws on text with no number or one
// out of range, which also becomes an empty result.
std::optional<double> parse_finite(const std::string& text) {
    try {
        std::size_t used = 0;
        const double v = std::stod(text, &used);
        if (used != text.size() || !std::isfinite(v)) return std::nullopt;
        return v;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

int run_playback(inspect::Args args) {
    // Takes the argument text from the registered command, so it is written once; 2 is the
    // fallback exit code if the command is not found.
    const auto usage = [] {
        for (const auto& command : inspect::commands()) {
            if (command.name == "playback") return inspect::usage(command);
        }
        return 2;
    };
    if (args.empty()) return usage();
    double mods = 0, speed = 1, offset = 0, from = 0, fps = 60;
    std::optional<double> to;
    // args[0] is the file; options follow in pairs of name and value, so a trailing name without a
    // value is a usage error. When an option is repeated, the last value counts.
    for (std::size_t i = 1; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return usage();
        const auto value = parse_finite(args[i + 1]);
        if (!value) return usage();
        if (args[i] == "--mods") mods = *value;
        else if (args[i] == "--speed") speed = *value;
        else if (args[i] == "--offset") offset = *value;
        else if (args[i] == "--from") from = *value;
        else if (args[i] == "--to") to = *value;
        else if (args[i] == "--fps") fps = *value;
        else return usage();
    }
    // Bounds the frame length to between 1 and 1000 ms and keeps zero out of the division below.
    if (fps < 1 || fps > 1000) return inspect::fail("--fps must lie in 1..1000");
    // Checked before the casts to a 32-bit integer, because converting a double outside that range
    // is undefined. A fraction is cut off: 64.5 becomes 64.
    if (mods < 0 || mods > 4294967295.0) return inspect::fail("--mods must be a 32-bit mask");

    auto wakeup = lumo::window::Wakeup::create();
    if (!wakeup) return inspect::fail(wakeup.error().message());
    auto queue = std::make_shared<lumo::window::UserQueue<lumo::wall::WallUserEvent>>(*wakeup);
    const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    NoWindows loop;
    SimulatedClock clock;
    Recorder recorder;
    // The loop, clock and recorder are declared before the app, so they are destroyed after it and
    // what it was given stays valid throughout its life.
    lumo::wall::WallApp app(lumo::wall::WallPlatform{loop, clock, nullptr, nullptr, &recorder},
                            lumo::wall::WallShared{lumo::wall::WallProxy(queue), std::make_shared<lumo::wall::EventOut>(sink),
                                                   std::make_shared<lumo::wall::CommandQueue>()},
                            std::nullopt, std::nullopt);
    recorder.app = &app;
    // Archives are opened into the private folder, as the renderer does.
    if (auto temp = lumo::sys::private_temp_dir()) app.temp_dir = *temp;
    app.render_mode = 4;  // nothing is drawn
    auto output = std::make_unique<lumo::audio::NullOutput>(lumo::audio::NullOutput::Options{.paced = false});
    // The plain pointer is taken before ownership passes to the engine and then to the app's audio
    // pipeline. Moving the unique_ptr leaves the object where it is, so the pointer can still
    // drive the mixing in the loop.
    auto* mixer = output.get();
    auto engine = lumo::audio::Engine::start(std::move(output));
    if (!engine) return inspect::fail(engine.error().message());
    app.audio = std::make_unique<lumo::wall::AudioPipeline>(std::move(*engine));
    // Sent before the load, so the offset is already in force on the first frame.
    app.handle_command(lumo::Command::SetOffset{static_cast<float>(offset)});

    lumo::LoadCommand load;
    load.path = args[0];
    load.mods = static_cast<std::uint32_t>(mods);
    load.speed = static_cast<float>(speed);
    load.start = static_cast<float>(from);
    load.loop_playback = false;
    app.handle_command(lumo::Command{load});
    // handle_command's result is not used here; a missing model is the sign that loading failed.
    if (!app.model) return inspect::fail("the track did not load");
    // A tempo copy would be made here; the simulated music plays at the rate either way.
    app.tempo_pending = false;

    const double end_ms = to.value_or(static_cast<double>(app.duration_ms));
    const double frame_ms = 1000.0 / fps;
    const bool has_music = app.music.has_value();
    inspect::Json jumps = inspect::Json::array();
    std::optional<inspect::Json> ended;
    double real_ms = 0;
    double previous_clock = app.clock_ms;
    bool first = true;
    double mixed_ms = 0;
    // Stops at the requested end or when the app stops playing by itself, whichever comes first.
    while (app.clock_ms < end_ms && app.playing) {
        // Computed from the start each time, using the rate the app settled on: from 1000 at rate
        // 1.5, after 200 ms of real time the music stands at 1300. It must be stored before the
        // tick that reads it. Past the track's length there is no music position.
        const double music_at = static_cast<double>(load.start) + static_cast<double>(app.rate) * real_ms;
        recorder.music = has_music && music_at < static_cast<double>(app.duration_ms) ? std::optional<double>(music_at)
                                                                                      : std::nullopt;
        app.tick();
        // The first tick is expected to leave the clock where loading put it; each later one to
        // move it by one frame times the rate, 25 ms at 40 fps and rate 1.
        const double expected = previous_clock + (first ? 0.0 : static_cast<double>(app.rate) * frame_ms);
        // The 1 ms margin hides rounding. The comparison starts from the clock's last actual
        // value, so a single jump is listed once and not again on the following frames.
        if (std::abs(app.clock_ms - expected) > 1.0) {
            jumps.push_back(inspect::Json{{"real_ms", real_ms}, {"from", previous_clock}, {"to", app.clock_ms}});
        }
        // Stays empty when the loop stops at --to, so "ended" is null unless the app itself
        // reported the end.
        if (!app.playing && app.end_reported) ended = inspect::Json{{"real_ms", real_ms}, {"clock_ms", app.clock_ms}};
        previous_clock = app.clock_ms;
        first = false;
        // The clock counts whole nanoseconds, so a 60 fps frame is rounded to 16666667 ns, while
        // real_ms adds up the unrounded length.
        clock.advance(std::chrono::nanoseconds(std::llround(frame_ms * 1e6)));
        real_ms += frame_ms;
        // The silent engine mixes along, so finished sounds make room for new ones.
        for (; mixed_ms + 10 <= real_ms; mixed_ms += 10) mixer->advance(1);
    }
    ::close(sink);

    inspect::Json doc;
    doc["file"] = args[0];
    doc["mods"] = static_cast<std::uint32_t>(mods);
    // The app's effective rate, which need not equal the --speed argument.
    doc["speed"] = app.rate;
    doc["offset_ms"] = offset;
    doc["from_ms"] = from;
    doc["to_ms"] = end_ms;
    doc["fps"] = fps;
    doc["duration_ms"] = app.duration_ms;
    doc["music"] = has_music;
    doc["hitsounds"] = app.hitsound_events.size();
    doc["looping_sounds"] = app.looping_sounds.size();
    doc["samples"] = app.sample_sounds.size();
    inspect::Json missing = inspect::Json::array();
    // A key the app holds without a loaded sound counts as missing.
    for (const auto& key : app.sample_keys) {
        if (!app.sample_sounds.contains(key)) missing.push_back(lumo::wall::cache_text(key));
    }
    doc["samples_missing"] = std::move(missing);
    doc["sounds"] = std::move(recorder.sounds);
    doc["loop_changes"] = std::move(recorder.loop_changes);
    doc["jumps"] = std::move(jumps);
    doc["ended"] = ended ? *ended : inspect::Json(nullptr);
    return inspect::print(doc);
}

} // namespace
