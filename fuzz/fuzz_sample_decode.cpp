// Hitsound files from beatmap and skin folders: any bytes under a name that is not .wav go
// through the audio decoder and come back as WAV bytes or nothing, never a crash or a blow-up.
// The decoder reads files only, so each input is handed over as an in-memory file.

#include "quillon/hitsound/sample_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const int fd = ::memfd_create("fuzz-sample", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (::write(fd, data, size) == static_cast<ssize_t>(size)) {
        const auto wav = quillon::hitsound::read_sample_file("/proc/self/fd/" + std::to_string(fd));
        // 44 header bytes, then whole 16-bit stereo frames.
        if (wav && (wav->size() < 44 || (wav->size() - 44) % 4 != 0)) std::abort();
    }
    ::close(fd);
    return 0;
}
