#pragma once
// The tempo-changed copy of a music file: decoded block by block at its own rate, passed
// through SoundTouch with the pitch kept, and written as 16-bit stereo WAV as it comes, the sizes
// patched in at the end. Only the blocks in flight are held, never the whole track.

#include "platform/sys/error.hpp"

#include <filesystem>
#include <functional>

namespace lumo::audio {

struct WavStats {
    std::uint64_t frames_in = 0;
    std::uint64_t frames_out = 0;
    std::uint32_t sample_rate = 0;
};

// Writes `output`, which must not exist yet: it is created afresh (never through a link) with
// mode 0600, and deleted again on any failure. `keep_going` is asked between blocks; once it
// says no the render stops and its file is deleted. Failures read "解码失败: …" (the source) or
// "写 WAV 失败: …" (the output, an existing name included).
Result<WavStats> write_wav(const std::filesystem::path& source, const std::filesystem::path& output, double speed,
                           const std::function<bool()>& keep_going = {});

} // namespace lumo::audio
