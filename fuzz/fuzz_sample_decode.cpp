// Hitsound files from beatmap and skin folders: any bytes under a name that is not .wav go
// through the audio decoder and come back as WAV bytes or nothing, never a crash or a blow-up.
// The decoder reads files only, so each input is written to a file of this process's own.

#include "quillon/hitsound/sample_file.hpp"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

const std::filesystem::path& input_file() {
    static const std::filesystem::path path = [] {
        auto dir = std::filesystem::temp_directory_path() / ("lumo-fuzz-sample-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        return dir / "hitnormal.sample";
    }();
    // Registered once `path` is built, so that it runs before `path` is destroyed.
    static const bool removed_at_exit = std::atexit([] { std::filesystem::remove_all(input_file().parent_path()); }) == 0;
    (void)removed_at_exit;
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        std::ofstream out(input_file(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
        if (!out) std::abort();
    }
    const auto wav = quillon::hitsound::read_sample_file(input_file());
    // 44 header bytes, then whole 16-bit stereo frames.
    if (wav && (wav->size() < 44 || (wav->size() - 44) % 4 != 0)) std::abort();
    return 0;
}
