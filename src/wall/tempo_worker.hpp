#pragma once
// The worker that renders the tempo-changed copy of the music into the private temporary folder
// and hands the result back as `audio_ready`.

#include "src/protocol/command.hpp"

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>

namespace lumo::wall {

// "lumo-bgm-{pid}-{n}.wav": the pid keeps two renderers (the wallpaper and one started by hand)
// from writing each other's files.
std::filesystem::path tempo_file_path(const std::filesystem::path& folder, pid_t pid, std::uint64_t n);

struct TempoJob {
    std::filesystem::path music;
    std::filesystem::path output;
    float speed = 1.0f;
    double fade_ms = 0.0;
    std::shared_ptr<std::atomic<std::uint64_t>> generation;
    std::uint64_t n = 0;  // the generation this render took
};

// Renders, then posts `audio_ready` with the file, or without one when the render failed; a
// render made stale meanwhile posts nothing and leaves no file behind.
void tempo_worker(const TempoJob& job, const std::function<void(Command)>& post);

} // namespace lumo::wall
