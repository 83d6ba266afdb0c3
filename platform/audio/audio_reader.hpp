#pragma once
// A streaming decoder of any audio file the FFmpeg libraries read (MP3, Ogg Vorbis/Opus, FLAC,
// WAV/PCM and ADPCM, Matroska/WebM, ...): the first audio track, block by block, as interleaved
// stereo f32 at the file's own rate or resampled to a chosen one, with sample-exact seeks.

#include "platform/sys/error.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumo::audio {

class AudioReader {
public:
    // `rate`: the rate to resample to; none keeps the file's own. Fails when the file cannot be
    // opened or holds no decodable audio track.
    static Result<AudioReader> open(const std::filesystem::path& path, std::optional<int> rate = std::nullopt);
    // The same over a whole file held in memory.
    static Result<AudioReader> open_memory(std::vector<std::uint8_t> bytes, std::optional<int> rate = std::nullopt);

    AudioReader(AudioReader&&) noexcept;
    AudioReader& operator=(AudioReader&&) noexcept;
    ~AudioReader();

    // The rate of the frames `read` gives.
    int sample_rate() const;
    // The track's length in seconds as the container states it; none when it does not.
    std::optional<double> duration() const;

    // Appends the next decoded frames (stereo, interleaved) to `out`: true while the track goes
    // on, false once it has ended and nothing more comes. A damaged packet is skipped; a reader
    // or decoder fault fails.
    Result<bool> read(std::vector<float>& out);

    // Moves so that the next frames begin at `seconds` (clamped at 0) of the track.
    Result<void> seek(double seconds);

    struct Impl;

private:
    explicit AudioReader(std::unique_ptr<Impl> impl);
    static Result<AudioReader> open_track(std::unique_ptr<Impl> impl, const std::string& label, std::optional<int> rate);
    std::unique_ptr<Impl> impl_;
};

} // namespace lumo::audio
