// The audio engine's figures: the mixer's CPU per second of audio with the music streaming and
// 64 hitsounds at once, and a 10-minute tempo render's time and peak memory growth (the goal is
// below 64 MiB, against about 460 MB for a render that holds the whole track twice).

#include "platform/audio/engine.hpp"
#include "platform/audio/null_output.hpp"
#include "platform/audio/write_wav.hpp"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace {

namespace audio = lumo::audio;

// A stereo 16-bit WAV of `seconds` of two tones at 44100 Hz, written in pieces.
void write_music(const std::filesystem::path& path, double seconds) {
    std::ofstream out(path, std::ios::binary);
    const auto frames = static_cast<std::uint32_t>(seconds * 44100);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(frames * 4 + 36);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(44100);
    u32(44100 * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(frames * 4);
    std::vector<std::int16_t> piece;
    for (std::uint32_t i = 0; i < frames; ++i) {
        const double t = i / 44100.0;
        piece.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 220 * t)));
        piece.push_back(static_cast<std::int16_t>(9000 * std::sin(2 * M_PI * 330 * t)));
        if (piece.size() == 1 << 16 || i + 1 == frames) {
            out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size() * 2));
            piece.clear();
        }
    }
}

// A scratch folder for the music, removed when the program ends.
struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "lumo-bench-audio-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~Scratch() {
        std::error_code ec;
        if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
    std::filesystem::path dir;
} scratch;

std::filesystem::path scratch_dir() { return scratch.dir; }

// A line of /proc/self/status in MiB ("VmRSS", "VmHWM").
double status_mib(const std::string& key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.starts_with(key + ":")) return std::stod(line.substr(key.size() + 1)) / 1024.0;
    }
    return 0;
}

// Starts the peak (VmHWM) again from the present size.
void reset_peak() { std::ofstream("/proc/self/clear_refs") << "5"; }

double cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One second of audio a run: the music streaming and 64 sounds at assorted rates and pans.
void BM_MixMusicAnd64Sounds(benchmark::State& state) {
    const auto music = scratch_dir() / "music.wav";
    if (!std::filesystem::exists(music)) write_music(music, 600);
    auto out = std::make_unique<audio::NullOutput>(audio::NullOutput::Options{.paced = false});
    audio::NullOutput* output = out.get();
    auto engine = audio::Engine::start(std::move(out));
    auto stream = audio::StreamingSound::open(music);
    if (!engine || !stream) {
        state.SkipWithError("cannot start the engine or open the music");
        return;
    }
    auto& e = **engine;
    (void)e.play(std::move(*stream), {});
    std::vector<float> tone(44100 / 2 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.1 * std::sin(static_cast<double>(i) * 0.05));
    const auto shared = std::make_shared<const std::vector<float>>(std::move(tone));
    for (int i = 0; i < 64; ++i) {
        (void)e.play(shared, {.gain_db = -6, .rate = 0.75 + 0.01 * i, .pan = -1 + i / 32.0, .loop = true});
    }
    double cpu = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // The decoder thread refills its ring between runs, so no run starves the music.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        const double before = cpu_seconds();
        state.ResumeTiming();
        output->advance(100);
        cpu += cpu_seconds() - before;
    }
    state.counters["cpu_ms_per_audio_s"] = benchmark::Counter(cpu * 1000 / static_cast<double>(state.iterations()));
    state.counters["cpu_percent_of_real_time"] = benchmark::Counter(cpu * 100 / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_MixMusicAnd64Sounds)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

void BM_TempoRenderTenMinutes(benchmark::State& state) {
    const auto music = scratch_dir() / "music.wav";
    if (!std::filesystem::exists(music)) write_music(music, 600);
    int n = 0;
    double growth = 0;
    for (auto _ : state) {
        const auto out = scratch_dir() / ("lumo-bgm-" + std::to_string(::getpid()) + "-" + std::to_string(++n) + ".wav");
        reset_peak();
        const double before = status_mib("VmRSS");
        const auto stats = audio::write_wav(music, out, 1.5);
        growth = std::max(growth, status_mib("VmHWM") - before);
        if (!stats) {
            state.SkipWithError(stats.error().message().c_str());
            return;
        }
        std::filesystem::remove(out);
    }
    state.counters["peak_memory_growth_mib"] = benchmark::Counter(growth);
}
BENCHMARK(BM_TempoRenderTenMinutes)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
