#pragma once
// What the recorded end-to-end tests share: sets made on the spot (music of silence or a faint
// tone with loud marker clicks, a beatmap of given objects), a parec recording of a private
// sink's monitor, and reading the recording back as onsets and levels.

#include "platform/audio/tests/audio_fixtures.hpp"
#include "platform/audio/tests/pulse_daemon.hpp"
#include "tools/testing/lumo_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace lumo::wall::recorded {

using namespace std::chrono_literals;

constexpr double frames_per_ms = audio::engine_rate / 1000.0;

// Marker clicks in the music are louder than the hitsound clicks, so the two are told apart by
// their peak in the recording.
constexpr float marker_level = 0.9f;
constexpr float hit_level = 0.45f;
constexpr float onset_threshold = 0.15f;
constexpr float marker_threshold = 0.7f;

inline std::size_t frame_at(double ms) { return static_cast<std::size_t>(std::llround(ms * frames_per_ms)); }
inline double ms_between(std::size_t from, std::size_t to) {
    return (static_cast<double>(to) - static_cast<double>(from)) / frames_per_ms;
}

// `seconds` of a 220 Hz tone at `tone` (0: silence) with clicks of `length` frames (4 by
// default) at `level` at these milliseconds.
inline std::vector<float> clicks_at(double seconds, const std::vector<int>& ms, float level = marker_level, float tone = 0.0f,
                                    std::size_t length = 4) {
    const auto frames = static_cast<std::size_t>(seconds * audio::engine_rate);
    std::vector<float> s(frames * 2, 0.0f);
    if (tone > 0.0f) {
        for (std::size_t i = 0; i < frames; ++i) {
            s[i * 2] = s[i * 2 + 1] = tone * static_cast<float>(std::sin(2 * M_PI * 220.0 * static_cast<double>(i) / audio::engine_rate));
        }
    }
    for (int at : ms) {
        const auto f = frame_at(at);
        for (std::size_t i = f; i < f + length && i < frames; ++i) s[i * 2] = s[i * 2 + 1] = level;
    }
    return s;
}

// A standard beatmap on `audio.wav` with one timing point of normal samples, custom index 1, so
// that the set's own normal-*.wav files play.
inline void write_map(const std::filesystem::path& path, const std::string& objects, const std::string& general = "") {
    std::ofstream(path) << "osu file format v14\n[General]\nAudioFilename: audio.wav\nMode: 0\n" << general
                        << "[Metadata]\nTitle:t\nArtist:a\nVersion:v\nCreator:c\n[Difficulty]\nSliderMultiplier:1.4\n"
                           "SliderTickRate:1\n[TimingPoints]\n0,500,4,1,1,100,1,0\n[HitObjects]\n"
                        << objects;
}

inline std::string circle_at(int ms) { return "256,192," + std::to_string(ms) + ",1,0,0:0:0:0:\n"; }

// parec on `<sink>.monitor` into a raw float file, from construction to stop().
struct Recording {
    Recording(const audio::testing::PulseDaemon& daemon, const std::string& sink)
        : file(daemon.dir() / (sink + ".raw")),
          child({"parec", "-d", sink + ".monitor", "--format=float32le", "--rate=44100", "--channels=2", "--raw",
                 "--latency-msec=20", file.string()},
                daemon.dir() / ("parec-" + sink + ".log")) {
        // A null sink mixes in 2 s blocks until a low-latency stream asks for less.
        std::this_thread::sleep_for(2200ms);
    }
    std::vector<float> stop() {
        child.stop();
        return audio::testing::read_raw_floats(file);
    }
    std::filesystem::path file;
    audio::testing::Child child;
};

// One click heard: its first frame above the onset threshold and whether it was a marker.
struct Onset {
    std::size_t frame = 0;
    bool marker = false;
};

// The onsets of the louder channel, each classed by its peak over its first `peak_frames`.
inline std::vector<Onset> onsets_of(const std::vector<float>& s, std::size_t peak_frames = 10) {
    std::vector<Onset> out;
    std::size_t quiet = 2000;
    const std::size_t frames = s.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        const float v = std::max(std::abs(s[i * 2]), std::abs(s[i * 2 + 1]));
        if (v <= onset_threshold) {
            ++quiet;
            continue;
        }
        if (quiet >= 2000) {
            float peak = 0.0f;
            for (std::size_t j = i; j < std::min(frames, i + peak_frames); ++j) peak = std::max({peak, std::abs(s[j * 2]), std::abs(s[j * 2 + 1])});
            out.push_back({i, peak > marker_threshold});
        }
        quiet = 0;
    }
    return out;
}

// "M" for a marker, "h" for a hitsound, each with its milliseconds from the first onset: for
// the failure messages.
inline std::string describe(const std::vector<Onset>& onsets) {
    std::string out;
    for (const auto& o : onsets) {
        out += (o.marker ? "M" : "h") + std::to_string(std::lround(ms_between(onsets.front().frame, o.frame))) + " ";
    }
    return out;
}

inline std::vector<std::size_t> markers_of(const std::vector<Onset>& onsets) {
    std::vector<std::size_t> out;
    for (const auto& o : onsets) {
        if (o.marker) out.push_back(o.frame);
    }
    return out;
}

inline std::vector<std::size_t> hits_of(const std::vector<Onset>& onsets) {
    std::vector<std::size_t> out;
    for (const auto& o : onsets) {
        if (!o.marker) out.push_back(o.frame);
    }
    return out;
}

// The largest absolute value of either channel over frames [from, to).
inline float peak_between(const std::vector<float>& s, std::size_t from, std::size_t to) {
    float peak = 0.0f;
    for (std::size_t i = from; i < to && i * 2 + 1 < s.size(); ++i) peak = std::max({peak, std::abs(s[i * 2]), std::abs(s[i * 2 + 1])});
    return peak;
}

// The root mean square of the louder channel over frames [from, to).
inline double rms_between(const std::vector<float>& s, std::size_t from, std::size_t to) {
    double l = 0, r = 0;
    std::size_t n = 0;
    for (std::size_t i = from; i < to && i * 2 + 1 < s.size(); ++i, ++n) {
        l += static_cast<double>(s[i * 2]) * s[i * 2];
        r += static_cast<double>(s[i * 2 + 1]) * s[i * 2 + 1];
    }
    return n == 0 ? 0.0 : std::sqrt(std::max(l, r) / static_cast<double>(n));
}

// The longest run of frames, within [from, to), in which both channels stay below `level`.
inline std::size_t longest_quiet(const std::vector<float>& s, std::size_t from, std::size_t to, float level) {
    std::size_t best = 0, run = 0;
    for (std::size_t i = from; i < to && i * 2 + 1 < s.size(); ++i) {
        run = std::abs(s[i * 2]) < level && std::abs(s[i * 2 + 1]) < level ? run + 1 : 0;
        best = std::max(best, run);
    }
    return best;
}

// What one recorded run got wrong. A run on a starved machine (a gap in the stream, a renderer
// not scheduled for a frame or more) shows nothing about the renderer, so a run is repeated,
// up to three times, until one has no problem; a fault of the renderer shows in every run, and
// the last run's problems fail the test.
struct Problems {
    void check(bool ok, const std::string& what) {
        if (!ok) list.push_back(what);
    }
    void near(double actual, double expected, double within, const std::string& what) {
        check(std::abs(actual - expected) <= within,
              what + ": " + std::to_string(actual) + " is not within " + std::to_string(within) + " of " + std::to_string(expected));
    }
    void between(double actual, double lo, double hi, const std::string& what) {
        check(actual >= lo && actual <= hi,
              what + ": " + std::to_string(actual) + " is not in " + std::to_string(lo) + ".." + std::to_string(hi));
    }
    bool none() const { return list.empty(); }
    // Fails the test with every problem, and what was heard.
    void report(const std::string& heard) const {
        for (const auto& p : list) ADD_FAILURE() << p << "\nheard: " << heard;
    }
    std::vector<std::string> list;
};

inline std::size_t count_of(const std::string& text, std::string_view what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// Waits until the renderer has logged `what` `n` times.
inline bool logged(const lumo::testing::LumoRenderer& lumo, std::string_view what, std::size_t n = 1,
                   std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (count_of(lumo.stderr_text(), what) < n) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Reads events until a status whose clock has reached `ms`.
inline std::optional<Event::Status> status_from(lumo::testing::LumoRenderer& lumo, float ms, std::chrono::milliseconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        auto status = lumo.read_until<Event::Status>(std::max(left, 0ms));
        if (!status || status->t_ms >= ms) return status;
    }
}

// The lines that make a started renderer play at full volume and 60 frames a second.
inline bool full_volume_at_60(lumo::testing::LumoRenderer& lumo) {
    for (const auto* line : {R"({"cmd":"set_fps","fps":60})", R"({"cmd":"set_master","v":1})", R"({"cmd":"set_volume","v":1})",
                             R"({"cmd":"set_hits_volume","v":1})"}) {
        if (!lumo.write_line(line)) return false;
    }
    return true;
}

inline std::string load_line(const std::filesystem::path& map, double start = 0, double speed = 1) {
    return R"({"cmd":"load","path":")" + map.string() + R"(","speed":)" + std::to_string(speed) + R"(,"start":)" +
           std::to_string(start) + R"(,"loop_playback":false})";
}

} // namespace lumo::wall::recorded
