#pragma once
// A loaded track on the hand-stepped platform with a silent engine, whose sounds a recorder
// takes down and whose music position the test sets: the clock runs for real, in test time.

#include "platform/audio/null_output.hpp"
#include "src/tests/wall_support.hpp"
#include "src/wall/audio_pipeline.hpp"
#include "src/wall/playback_recorder.hpp"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace lumo::wall::testing {

struct Circle {
    int x = 256;
    int time = 0;
};

// A map of circles (default hitnormal at 100 %), each line "x,192,time,1,0,0:0:0:0:", plus any
// further object lines; a background file may be named.
inline std::string circles_map(const std::vector<Circle>& circles, const std::string& more = "",
                               const std::string& events = "") {
    std::string text =
        "osu file format v14\n[General]\nAudioFilename: audio.wav\nMode: 0\n[Metadata]\nTitle:t\nArtist:a\n"
        "Version:v\nCreator:c\n[Difficulty]\nSliderMultiplier:1.4\nSliderTickRate:1\nCircleSize:4\n"
        "ApproachRate:9\n[Events]\n" +
        events + "\n[TimingPoints]\n0,500,4,1,0,100,1,0\n[HitObjects]\n";
    for (const auto& c : circles) text += std::to_string(c.x) + ",192," + std::to_string(c.time) + ",1,0,0:0:0:0:\n";
    return text + more;
}

// Sixteen circles a second apart from 1 s, and one at 80 s so that the play runs past a minute.
inline std::vector<Circle> sixteen_and_late() {
    std::vector<Circle> circles;
    for (int i = 0; i < 16; ++i) circles.push_back({256, 1000 + 1000 * i});
    circles.push_back({256, 80000});
    return circles;
}

inline std::unique_ptr<AudioPipeline> null_pipeline() {
    auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
    return std::make_unique<AudioPipeline>(std::move(*audio::Engine::start(std::move(out))));
}

class Recorder final : public PlaybackRecorder {
public:
    std::optional<double> music_ms() const override { return music; }
    void sound_started(const SoundStart& start) override { starts.push_back(start); }
    void loop_changed(const LoopChange& change) override { changes.push_back(change); }

    std::optional<double> music;
    std::vector<SoundStart> starts;
    std::vector<LoopChange> changes;
};

class FakeOpener final : public AudioOpener {
public:
    void open(std::optional<std::string>, std::uint64_t seq, WallProxy) override { opens.push_back(seq); }
    std::vector<std::uint64_t> opens;
};

struct PlaybackRig : AppFixture {
    // Loads the map (nothing drawn) with a silent pipeline in place.
    explicit PlaybackRig(const std::string& map = circles_map(sixteen_and_late()), float start = 0, bool loop = true) {
        app.render_mode = 4;
        app.platform.recorder = &recorder;
        app.platform.audio = &opener;
        app.audio = null_pipeline();
        map_file = dir.write("set/map.osu", map);
        LoadCommand c;
        c.path = map_file.string();
        c.start = start;
        c.loop_playback = loop;
        app.handle_command(Command{c});
        events.lines();
    }
    // One frame: `ms` of real time pass and the music reports `music` (none: no music moves).
    void frame(double ms, std::optional<double> music) {
        recorder.music = music;
        clock.advance(std::chrono::nanoseconds(std::llround(ms * 1e6)));
        app.tick();
    }
    // The times of the one-shot hitsounds started so far, in order.
    std::vector<double> one_shot_times() const {
        std::vector<double> times;
        for (const auto& s : recorder.starts) {
            if (s.kind == SoundKind::OneShot) times.push_back(app.hitsound_events[s.index].time);
        }
        return times;
    }

    Recorder recorder;
    FakeOpener opener;
    ScratchDir dir;
    std::filesystem::path map_file;
    CapturingSink log;
};

} // namespace lumo::wall::testing
