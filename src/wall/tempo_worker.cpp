#include "src/wall/tempo_worker.hpp"

#include "platform/audio/write_wav.hpp"
#include "platform/sys/log.hpp"
#include "src/wall/log_target.hpp"

#include <fmt/format.h>

namespace lumo::wall {

std::filesystem::path tempo_file_path(const std::filesystem::path& folder, pid_t pid, std::uint64_t n) {
    return folder / fmt::format("lumo-bgm-{}-{}.wav", pid, n);
}

void tempo_worker(const TempoJob& job, const std::function<void(Command)>& post) {
    const auto current = [&] { return job.generation->load() == job.n; };
    // The render stops between blocks once it is stale; write_wav then deletes its own file.
    const auto written = audio::write_wav(job.music, job.output, job.speed, current);
    if (!current()) {
        // Finished just as it went stale: the file is no one's.
        if (written) {
            std::error_code ignored;
            std::filesystem::remove(job.output, ignored);
        }
        return;
    }
    if (written) {
        post(Command{Command::AudioReady{job.speed, job.output, job.fade_ms}});
        return;
    }
    // A failed render leaves no file of its own (and never touches a name that was taken).
    log::warn(log_target, "tempo 预处理失败({})", written.error().message());
    post(Command{Command::AudioReady{job.speed, std::nullopt, job.fade_ms}});
}

} // namespace lumo::wall
