#pragma once
// What the engine tests share: an engine on the null output that records every block it
// mixes, sounds made on the spot, and a WAV writer for files to stream.

#include "platform/audio/engine.hpp"
#include "platform/audio/null_output.hpp"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <vector>

namespace lumo::audio::testing {

// The mixed output, laid out on the output's timeline (gaps left by sleeps stay zero).
class Recording {
public:
    NullOutput::Sink sink() {
        return [this](std::int64_t first, std::span<const float> block) {
            const std::lock_guard lock(mutex_);
            const auto at = static_cast<std::size_t>(first) * 2;
            if (samples_.size() < at + block.size()) samples_.resize(at + block.size());
            std::copy(block.begin(), block.end(), samples_.begin() + static_cast<std::ptrdiff_t>(at));
        };
    }
    std::vector<float> samples() const {
        const std::lock_guard lock(mutex_);
        return samples_;
    }
    // Frame index of the first frame whose left or right value exceeds `threshold`; -1 if none.
    std::int64_t first_loud(float threshold = 1e-4f, std::int64_t from = 0) const {
        const auto s = samples();
        for (auto i = static_cast<std::size_t>(from); i * 2 + 1 < s.size(); ++i) {
            if (std::abs(s[i * 2]) > threshold || std::abs(s[i * 2 + 1]) > threshold) return static_cast<std::int64_t>(i);
        }
        return -1;
    }

private:
    mutable std::mutex mutex_;
    std::vector<float> samples_;
};

// Frames of one block the null output mixes: the unit the tests advance and measure in.
inline constexpr std::size_t block = NullOutput::block_frames;

struct TestEngine {
    explicit TestEngine(bool paced = false) {
        auto out = std::make_unique<NullOutput>(NullOutput::Options{.sink = recording.sink(), .paced = paced});
        output = out.get();
        engine = std::move(*Engine::start(std::move(out)));
    }
    Recording recording;
    NullOutput* output = nullptr;
    std::unique_ptr<Engine> engine;
};

// `frames` stereo frames of the same value on both channels.
inline SoundData constant(std::size_t frames, float value) {
    return std::make_shared<const std::vector<float>>(frames * 2, value);
}

// A sine of `hz` for `seconds` at amplitude `amp`, at the engine rate.
inline std::vector<float> sine(double hz, double seconds, double amp = 0.5, int rate = engine_rate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const auto v = static_cast<float>(amp * std::sin(2 * M_PI * hz * static_cast<double>(i) / rate));
        out[i * 2] = v;
        out[i * 2 + 1] = v;
    }
    return out;
}

// A 16-bit stereo PCM WAV file of interleaved values.
inline void write_test_wav(const std::filesystem::path& path, const std::vector<float>& values, int rate = engine_rate) {
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    const auto data = static_cast<std::uint32_t>(values.size() * 2);
    out.write("RIFF", 4);
    u32(data + 36);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(2);
    u32(static_cast<std::uint32_t>(rate));
    u32(static_cast<std::uint32_t>(rate) * 4);
    u16(4);
    u16(16);
    out.write("data", 4);
    u32(data);
    for (float v : values) {
        const auto s = static_cast<std::int16_t>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f));
        u16(static_cast<std::uint16_t>(s));
    }
}

// Left-channel values of frames [from, from + count) of a recording.
inline std::vector<float> left(const std::vector<float>& s, std::size_t from, std::size_t count) {
    std::vector<float> out;
    for (std::size_t i = from; i < from + count && i * 2 < s.size(); ++i) out.push_back(s[i * 2]);
    return out;
}

} // namespace lumo::audio::testing
